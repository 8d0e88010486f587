import type { AuthBackend } from './auth/authBackend';
import type { CloudStore } from './sync/cloudStore';

// The sign-in seam and the store of copies over a service whose code is fetched on first use.
// Every call waits for the code; a subscription made before it arrived starts when it does, and
// one stopped before then never starts. When the code cannot be loaded (or has no service), the
// page goes on signed out and says why, rather than waiting without end.

export const CLOUD_LOAD_FAILED = 'The cloud service could not be loaded.';

function failure(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

/**
 * `subscribe` once the service is there; answers the stop, which also holds back a subscription
 * still waiting for the service.
 */
function later<T>(load: () => Promise<T>, subscribe: (service: T) => () => void, failed: (error: Error) => void) {
  let stop: (() => void) | null = null;
  let stopped = false;
  load().then(
    (service) => {
      if (!stopped) stop = subscribe(service);
    },
    (error) => {
      if (!stopped) failed(failure(error));
    },
  );
  return () => {
    stopped = true;
    stop?.();
  };
}

export function lazyAuthBackend(load: () => Promise<AuthBackend | null>): AuthBackend {
  let problem: string | null = null;
  const service = async () => {
    const backend = await load();
    if (!backend) throw new Error(CLOUD_LOAD_FAILED);
    return backend;
  };
  return {
    problem: () => problem,
    onStateChanged: (listener) =>
      later(
        service,
        (backend) => backend.onStateChanged(listener),
        (error) => {
          console.error('[auth] The sign-in service could not be loaded:', error.message);
          problem = CLOUD_LOAD_FAILED;
          listener(null);
        },
      ),
    redirectResult: async () => (await service()).redirectResult(),
    signInWithEmail: async (email, password) => (await service()).signInWithEmail(email, password),
    signUpWithEmail: async (email, password, displayName) => (await service()).signUpWithEmail(email, password, displayName),
    signInWithGoogleIdToken: async (idToken) => (await service()).signInWithGoogleIdToken(idToken),
    startGoogleRedirect: async () => (await service()).startGoogleRedirect(),
    signOut: async () => (await service()).signOut(),
  };
}

export function lazyCloudStore(load: () => Promise<CloudStore | null>): CloudStore {
  const service = async () => {
    const store = await load();
    if (!store) throw new Error(CLOUD_LOAD_FAILED);
    return store;
  };
  return {
    mergeSyncDocument: async (path, payload) => (await service()).mergeSyncDocument(path, payload),
    transactSyncDocument: async (path, update) => (await service()).transactSyncDocument(path, update),
    readSyncDocument: async (path) => (await service()).readSyncDocument(path),
    listenSyncDocument: (path, onChange, onError) =>
      later(service, (store) => store.listenSyncDocument(path, onChange, onError), onError),
  };
}
