import type { AuthBackend } from './auth/authBackend';
import { createDeviceAccounts } from './device/deviceAccounts';
import { createDeviceCloudStore } from './device/deviceCloudStore';
import { hostDeviceFiles } from './device/deviceFiles';
import { isConfigured } from './firebaseConfig';
import type { IdentitySource } from './identity';
import { lazyAuthBackend, lazyCloudStore } from './lazyCloud';
import type { CloudStore } from './sync/cloudStore';

// The one place that decides where accounts and their copies live. A build with the cloud web
// configuration uses the cloud service and never the device; a build without it keeps accounts
// and copies in the data folder behind the same seams, so that the program is whole out of the box.
//
// The cloud service's code (its SDK is the largest part of the page) is imported only here and
// only dynamically: a build in device mode never fetches it, and a cloud build fetches it while
// the sign-in state is first asked for, not before the page can start.

export type CloudMode = 'firebase' | 'device';

export const CLOUD_MODE: CloudMode = isConfigured ? 'firebase' : 'device';

/** The boot log's line for the choice. */
export const CLOUD_MODE_LINE = `[boot] cloud: ${CLOUD_MODE}`;

type CloudClients = typeof import('./cloudClients');
let cloud: CloudClients | null = null;
let loadingCloud: Promise<CloudClients> | null = null;
function loadCloud(): Promise<CloudClients> {
  loadingCloud ??= import('./cloudClients').then((clients) => (cloud = clients));
  return loadingCloud;
}

const device =
  CLOUD_MODE === 'device'
    ? { accounts: createDeviceAccounts(hostDeviceFiles), copies: createDeviceCloudStore(hostDeviceFiles) }
    : null;

/** The sign-in service of the page. */
export const configuredAuthBackend: AuthBackend = device
  ? device.accounts
  : lazyAuthBackend(async () => (await loadCloud()).cloudAuthBackend);

/** The store of the accounts' copies. */
export const configuredCloudStore: CloudStore = device
  ? device.copies
  : lazyCloudStore(async () => (await loadCloud()).cloudStore);

/**
 * Who is signed in, asked afresh on every request. Before the cloud service's code has arrived
 * nobody is known to be signed in, as before the service has restored its session.
 */
export const configuredIdentity: IdentitySource = device
  ? () => {
      const user = device.accounts.currentUser();
      return user
        ? { uid: user.uid, getIdToken: () => Promise.reject(new Error('Accounts on this device carry no identity token.')) }
        : null;
    }
  : () => {
      const user = cloud?.cloudAuth?.currentUser;
      return user ? { uid: user.uid, getIdToken: () => user.getIdToken() } : null;
    };
