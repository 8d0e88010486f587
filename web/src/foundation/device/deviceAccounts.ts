import type { AuthBackend, BackendUser } from '../auth/authBackend';
import { keepAside, openChannel, withLock, type DeviceFiles } from './deviceFiles';

// Accounts kept on this machine, for a build without the cloud service. One file in the data
// folder holds every account and which one is signed in. Passwords are never stored: each account
// keeps a random salt and a slow key derivation of its password (PBKDF2 with SHA-256), and a
// sign-in compares derivations in constant time. Account ids are random, so nothing about an
// account can be read from its id or from the names of its files.

export const ACCOUNTS_FILE = 'device/accounts.json';
/** The key derivation's work factor for new accounts; each account keeps the one it was made with. */
export const PASSWORD_ITERATIONS = 600_000;
const SALT_BYTES = 16;
const HASH_BITS = 256;
const LOCK = 'pivra-device-accounts';
const CHANNEL = 'pivra-device-accounts';

export const DEVICE_AUTH_TEXTS = {
  googleNeedsCloud: 'Google sign-in needs the cloud service, which this program is not set up for.',
  unreadable: (aside: string | null) =>
    aside
      ? `Accounts could not be read. The file was kept aside as ${aside}; you can create a new account.`
      : 'Accounts could not be read, and the file could not be kept aside: it was left as it is, and no account can be created or signed in meanwhile.',
} as const;

interface StoredAccount {
  uid: string;
  email: string;
  displayName: string | null;
  salt: string;
  hash: string;
  iterations: number;
  createdAt: number;
}

interface AccountsFile {
  version: 1;
  accounts: StoredAccount[];
  /** The signed-in account's id. */
  session: string | null;
}

/** A sign-in failure; the message carries the code by which the dialog picks its text. */
export class DeviceAuthError extends Error {
  constructor(readonly code: string) {
    super(`Device accounts: ${code}`);
    this.name = 'DeviceAuthError';
  }
}

export interface DeviceAccounts extends AuthBackend {
  /** The signed-in account as last known in this page. */
  currentUser(): BackendUser | null;
  problem(): string | null;
  /** Stops listening to the other pages. */
  close(): void;
}

const encoder = new TextEncoder();

function toBase64(bytes: Uint8Array): string {
  return btoa(String.fromCharCode(...bytes));
}

function fromBase64(text: string): Uint8Array {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

async function derive(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', encoder.encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    HASH_BITS,
  );
  return new Uint8Array(bits);
}

/** Compares every byte whatever the first difference, so the time says nothing about where it is. */
function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  let difference = a.length ^ b.length;
  for (let i = 0; i < a.length; i++) difference |= a[i] ^ (b[i] ?? 0);
  return difference === 0;
}

function randomId(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}

const normalEmail = (email: string) => email.trim().toLowerCase();
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function isBase64(text: unknown): text is string {
  return typeof text === 'string' && text.length > 0 && /^[A-Za-z0-9+/]+={0,2}$/.test(text);
}

function isStoredAccount(value: unknown): value is StoredAccount {
  if (typeof value !== 'object' || value === null) return false;
  const a = value as Record<string, unknown>;
  return (
    typeof a.uid === 'string' &&
    /^[A-Za-z0-9_-]{1,128}$/.test(a.uid) &&
    typeof a.email === 'string' &&
    EMAIL_SHAPE.test(a.email) &&
    (a.displayName === null || typeof a.displayName === 'string') &&
    isBase64(a.salt) &&
    isBase64(a.hash) &&
    Number.isInteger(a.iterations) &&
    (a.iterations as number) >= 1 &&
    typeof a.createdAt === 'number'
  );
}

/** The file's accounts, or null when the text is not a whole, consistent accounts file. */
function parseAccounts(text: string): AccountsFile | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const file = value as Record<string, unknown>;
  if (file.version !== 1 || !Array.isArray(file.accounts) || !file.accounts.every(isStoredAccount)) return null;
  const accounts = file.accounts as StoredAccount[];
  const uids = new Set(accounts.map((a) => a.uid));
  const emails = new Set(accounts.map((a) => normalEmail(a.email)));
  if (uids.size !== accounts.length || emails.size !== accounts.length) return null;
  const session = typeof file.session === 'string' && uids.has(file.session) ? file.session : null;
  return { version: 1, accounts, session };
}

const emptyAccounts = (): AccountsFile => ({ version: 1, accounts: [], session: null });

function toUser(account: StoredAccount): BackendUser {
  return { uid: account.uid, displayName: account.displayName, email: account.email, photoURL: null };
}

export interface DeviceAccountsOptions {
  /** The work factor of new accounts (tests lower it to stay fast). */
  iterations?: number;
}

export function createDeviceAccounts(files: DeviceFiles, options: DeviceAccountsOptions = {}): DeviceAccounts {
  const iterations = options.iterations ?? PASSWORD_ITERATIONS;
  const listeners = new Set<(user: BackendUser | null) => void>();
  let current: BackendUser | null = null;
  let problem: string | null = null;
  // A file that could not be read is never replaced: every write is refused until it is repaired.
  let blocked = false;
  // Damaged texts already kept aside, so that reading the same damage again makes no second copy.
  const keptAside = new Set<string>();

  const load = async (): Promise<AccountsFile> => {
    let text: string | null;
    try {
      text = await files.read(ACCOUNTS_FILE);
    } catch (error) {
      console.error('[device] The accounts file could not be read:', error);
      blocked = true;
      problem = DEVICE_AUTH_TEXTS.unreadable(null);
      return emptyAccounts();
    }
    blocked = false;
    if (text === null) return emptyAccounts();
    const parsed = parseAccounts(text);
    if (parsed) return parsed;
    if (!keptAside.has(text)) {
      try {
        const aside = await keepAside(files, ACCOUNTS_FILE, text);
        keptAside.add(text);
        problem = DEVICE_AUTH_TEXTS.unreadable(aside.slice(aside.lastIndexOf('/') + 1));
        // The damage is safe beside it now; an empty file in its place keeps the next start from
        // making another copy of it.
        await files.write(ACCOUNTS_FILE, `${JSON.stringify(emptyAccounts(), null, 2)}\n`);
      } catch (error) {
        console.error('[device] The damaged accounts file could not be kept aside:', error);
        blocked = true;
        problem = DEVICE_AUTH_TEXTS.unreadable(null);
      }
    }
    return emptyAccounts();
  };

  const save = async (file: AccountsFile): Promise<void> => {
    if (blocked) throw new Error(DEVICE_AUTH_TEXTS.unreadable(null));
    await files.write(ACCOUNTS_FILE, `${JSON.stringify(file, null, 2)}\n`);
  };

  const channel = openChannel(CHANNEL);

  const signedIn = (file: AccountsFile): BackendUser | null => {
    const account = file.accounts.find((a) => a.uid === file.session);
    return account ? toUser(account) : null;
  };

  const settle = (file: AccountsFile) => {
    const next = signedIn(file);
    const changed =
      next?.uid !== current?.uid || next?.displayName !== current?.displayName || next?.email !== current?.email;
    current = next;
    if (changed) for (const listener of [...listeners]) listener(current);
  };

  /** Reads the file afresh, changes it under the lock, writes it, and tells this page and the others. */
  const change = <T>(edit: (file: AccountsFile) => Promise<T>): Promise<T> =>
    withLock(LOCK, async () => {
      const file = await load();
      const result = await edit(file);
      await save(file);
      settle(file);
      channel?.postMessage('changed');
      return result;
    });

  let first: Promise<void> | null = null;
  // The first state is announced to each listener by onStateChanged itself.
  const ready = () =>
    (first ??= load().then((file) => {
      current = signedIn(file);
    }));

  if (channel) {
    channel.onmessage = () => {
      void ready()
        .then(() => withLock(LOCK, load))
        .then(settle, (error) => console.error('[device] Accounts changed elsewhere could not be read:', error));
    };
  }

  // Derived for unknown e-mails too, so that the time of a failure does not tell whether the
  // e-mail has an account.
  const decoySalt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));

  return {
    onThisDevice: true,
    onStateChanged(listener) {
      listeners.add(listener);
      void ready().then(() => {
        if (listeners.has(listener)) listener(current);
      });
      return () => {
        listeners.delete(listener);
      };
    },
    async redirectResult() {
      return null;
    },
    async signInWithEmail(email, password) {
      await ready();
      await change(async (file) => {
        const account = file.accounts.find((a) => normalEmail(a.email) === normalEmail(email));
        const salt = account ? fromBase64(account.salt) : decoySalt;
        const derived = await derive(password, salt, account?.iterations ?? iterations);
        if (!account || !sameBytes(derived, fromBase64(account.hash))) throw new DeviceAuthError('auth/invalid-credential');
        file.session = account.uid;
      });
    },
    async signUpWithEmail(email, password, displayName) {
      const address = email.trim();
      if (!EMAIL_SHAPE.test(address)) throw new DeviceAuthError('auth/invalid-email');
      if (password.length < 6) throw new DeviceAuthError('auth/weak-password');
      await ready();
      return change(async (file) => {
        if (file.accounts.some((a) => normalEmail(a.email) === normalEmail(address))) {
          throw new DeviceAuthError('auth/email-already-in-use');
        }
        const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
        const hash = await derive(password, salt, iterations);
        let uid = randomId();
        while (file.accounts.some((a) => a.uid === uid)) uid = randomId();
        const account: StoredAccount = {
          uid,
          email: address,
          displayName: displayName || null,
          salt: toBase64(salt),
          hash: toBase64(hash),
          iterations,
          createdAt: Date.now(),
        };
        file.accounts.push(account);
        file.session = uid;
        return toUser(account);
      });
    },
    async signInWithGoogleIdToken() {
      throw new Error(DEVICE_AUTH_TEXTS.googleNeedsCloud);
    },
    async startGoogleRedirect() {
      throw new Error(DEVICE_AUTH_TEXTS.googleNeedsCloud);
    },
    async signOut() {
      await ready();
      await change(async (file) => {
        file.session = null;
      });
    },
    currentUser: () => current,
    problem: () => problem,
    close() {
      channel?.close();
    },
  };
}
