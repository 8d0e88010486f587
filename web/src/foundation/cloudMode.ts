import { firebaseAuthBackend, type AuthBackend } from './auth/authBackend';
import { createDeviceAccounts } from './device/deviceAccounts';
import { createDeviceCloudStore } from './device/deviceCloudStore';
import { hostDeviceFiles } from './device/deviceFiles';
import { auth, db, dbLite, googleProvider, isConfigured } from './firebase';
import type { IdentitySource } from './identity';
import type { CloudStore } from './sync/cloudStore';
import { createFirestoreCloudStore } from './sync/firestoreCloudStore';

// The one place that decides where accounts and their copies live. A build with the cloud web
// configuration uses the cloud service and never the device; a build without it keeps accounts
// and copies in the data folder behind the same seams, so that the program is whole out of the box.

export type CloudMode = 'firebase' | 'device';

export const CLOUD_MODE: CloudMode = isConfigured ? 'firebase' : 'device';

/** The boot log's line for the choice. */
export const CLOUD_MODE_LINE = `[boot] cloud: ${CLOUD_MODE}`;

const device =
  CLOUD_MODE === 'device'
    ? { accounts: createDeviceAccounts(hostDeviceFiles), copies: createDeviceCloudStore(hostDeviceFiles) }
    : null;

/** The sign-in service of the page; null only when neither can exist. */
export const configuredAuthBackend: AuthBackend | null = device
  ? device.accounts
  : auth && googleProvider
    ? firebaseAuthBackend(auth, googleProvider)
    : null;

/** The store of the accounts' copies. */
export const configuredCloudStore: CloudStore | null = device
  ? device.copies
  : db && dbLite
    ? createFirestoreCloudStore(db, dbLite)
    : null;

/** Who is signed in, asked afresh on every request. */
export const configuredIdentity: IdentitySource = device
  ? () => {
      const user = device.accounts.currentUser();
      return user
        ? { uid: user.uid, getIdToken: () => Promise.reject(new Error('Accounts on this device carry no identity token.')) }
        : null;
    }
  : () => {
      const user = auth?.currentUser;
      return user ? { uid: user.uid, getIdToken: () => user.getIdToken() } : null;
    };
