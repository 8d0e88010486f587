import { describe, expect, it } from 'vitest';
import * as firebase from './firebase';
import { createFirebaseClients, readEmulators, readFirebaseConfig } from './firebase';

describe('without an API key', () => {
  it('the page has no app and no clients, and says it is not configured', () => {
    // The tests build with no cloud settings.
    expect(firebase.isConfigured).toBe(false);
    expect([firebase.app, firebase.auth, firebase.db, firebase.dbLite, firebase.googleProvider]).toEqual([null, null, null, null, null]);
    expect(createFirebaseClients(readFirebaseConfig({ VITE_FIREBASE_PROJECT_ID: 'p' } as ImportMetaEnv)).app).toBeNull();
  });
});

describe('with a configuration', () => {
  it('creates one app and its clients on the database named "default"', () => {
    const config = readFirebaseConfig({
      VITE_FIREBASE_API_KEY: 'AIzaSyA_test_key_0000000000000000000000',
      VITE_FIREBASE_AUTH_DOMAIN: 'pivra-test.firebaseapp.com',
      VITE_FIREBASE_PROJECT_ID: 'pivra-test',
      VITE_FIREBASE_STORAGE_BUCKET: 'pivra-test.appspot.com',
      VITE_FIREBASE_MESSAGING_SENDER_ID: '123456789012',
      VITE_FIREBASE_APP_ID: '1:123456789012:web:0123456789abcdef012345',
    } as ImportMetaEnv);
    const clients = createFirebaseClients(config);

    expect(clients.app?.options).toMatchObject({ apiKey: config.apiKey, projectId: 'pivra-test' });
    expect(clients.auth?.app).toBe(clients.app);
    expect(clients.db?.app).toBe(clients.app);
    expect(clients.dbLite?.app).toBe(clients.app);
    expect(clients.db?.toJSON()).toMatchObject({ databaseId: expect.objectContaining({ database: 'default' }) });
    expect(clients.googleProvider?.providerId).toBe('google.com');
    expect(clients.googleProvider?.getScopes()).toEqual(['profile']);
  });
});

describe('the sign-in stand-in', () => {
  const url = 'http://127.0.0.1:9099';
  it.each([
    { mode: 'standin', expected: url },
    { mode: 'development', expected: url },
    { mode: 'production', expected: undefined },
  ])('is used by a build of mode $mode: $expected', ({ mode, expected }) => {
    expect(readEmulators({ MODE: mode, VITE_FIREBASE_AUTH_EMULATOR_URL: url } as ImportMetaEnv).authUrl).toBe(expected);
  });
});
