import { afterEach, describe, expect, it, vi } from 'vitest';
import { createMemoryDeviceFiles, type MemoryDeviceFiles } from '../../testing/memoryDeviceFiles';
import { authErrorText } from '../auth/authErrors';
import type { BackendUser } from '../auth/authBackend';
import { ACCOUNTS_FILE, createDeviceAccounts, PASSWORD_ITERATIONS, type DeviceAccounts } from './deviceAccounts';

// Fast derivations for the flows; one test below makes an account with the real work factor.
const FAST = { iterations: 1_000 };

const opened: DeviceAccounts[] = [];
function open(files: MemoryDeviceFiles, options = FAST) {
  const accounts = createDeviceAccounts(files, options);
  opened.push(accounts);
  return accounts;
}

afterEach(() => {
  for (const accounts of opened.splice(0)) accounts.close();
});

/** The states the backend announces, in order. */
function watch(accounts: DeviceAccounts) {
  const seen: Array<BackendUser | null> = [];
  accounts.onStateChanged((user) => seen.push(user));
  return seen;
}

const stored = (files: MemoryDeviceFiles) => JSON.parse(files.files.get(ACCOUNTS_FILE)!);
const failureText = (promise: Promise<unknown>) => promise.then(() => 'no failure', authErrorText);

describe('accounts on this device', () => {
  it('signs up, out and in again, across a restart, and keeps no password', async () => {
    const files = createMemoryDeviceFiles();
    const first = open(files);
    const seen = watch(first);
    await vi.waitFor(() => expect(seen).toEqual([null]));

    const created = await first.signUpWithEmail(' Ada@Example.com ', 'analytical engine', 'Ada Lovelace');
    expect(created).toMatchObject({ email: 'Ada@Example.com', displayName: 'Ada Lovelace' });
    expect(created.uid).toMatch(/^[0-9a-f]{32}$/);
    expect(seen.at(-1)).toEqual(created);
    expect(files.files.get(ACCOUNTS_FILE)).not.toContain('analytical');

    // A new page (a restart) finds the account signed in.
    const second = open(files);
    const afterRestart = watch(second);
    await vi.waitFor(() => expect(afterRestart).toEqual([created]));
    expect(second.currentUser()).toEqual(created);

    await second.signOut();
    expect(afterRestart.at(-1)).toBeNull();
    await second.signInWithEmail('ada@example.COM', 'analytical engine');
    expect(afterRestart.at(-1)).toEqual(created);
  });

  it('refuses a wrong password and an unknown e-mail alike, and bad sign-up input with the dialog\'s texts', async () => {
    const files = createMemoryDeviceFiles();
    const accounts = open(files);
    await accounts.signUpWithEmail('ada@example.com', 'analytical', 'Ada');
    await accounts.signOut();
    const before = files.files.get(ACCOUNTS_FILE);

    const cases: Array<[string, () => Promise<unknown>, string]> = [
      ['wrong password', () => accounts.signInWithEmail('ada@example.com', 'Analytical'), 'Invalid email or password. Please try again.'],
      ['unknown e-mail', () => accounts.signInWithEmail('bob@example.com', 'analytical'), 'Invalid email or password. Please try again.'],
      ['same e-mail again', () => accounts.signUpWithEmail('ADA@example.com', 'another1', 'Ada 2'), 'An account with this email already exists.'],
      ['short password', () => accounts.signUpWithEmail('bob@example.com', 'five5', 'Bob'), 'Password should be at least 6 characters.'],
      ['not an e-mail', () => accounts.signUpWithEmail('bob.example.com', 'longenough', 'Bob'), 'Please enter a valid email address.'],
    ];
    for (const [name, attempt, text] of cases) expect([name, await failureText(attempt())]).toEqual([name, text]);
    expect(accounts.currentUser()).toBeNull();
    expect(files.files.get(ACCOUNTS_FILE)).toBe(before);
  });

  it('gives each account its own random id and salt, and derives with the full work factor by default', async () => {
    const files = createMemoryDeviceFiles();
    const fast = open(files);
    await fast.signUpWithEmail('a@example.com', 'same password', 'A');
    await fast.signUpWithEmail('b@example.com', 'same password', 'B');
    const real = open(files, {} as typeof FAST);
    await real.signUpWithEmail('c@example.com', 'same password', 'C');

    const { accounts } = stored(files);
    expect(new Set(accounts.map((a: { uid: string }) => a.uid)).size).toBe(3);
    expect(new Set(accounts.map((a: { salt: string }) => a.salt)).size).toBe(3);
    expect(new Set(accounts.map((a: { hash: string }) => a.hash)).size).toBe(3);
    expect(accounts[2].iterations).toBe(PASSWORD_ITERATIONS);
    expect(PASSWORD_ITERATIONS).toBeGreaterThanOrEqual(600_000);
    expect(JSON.stringify(accounts)).not.toContain('same password');
    // An account keeps the work factor it was made with.
    await real.signOut();
    await real.signInWithEmail('a@example.com', 'same password');
    expect(real.currentUser()?.email).toBe('a@example.com');
  });

  it('sees a sign-in and sign-out of another page', async () => {
    const files = createMemoryDeviceFiles();
    const here = open(files);
    const there = open(files);
    const seenHere = watch(here);
    await vi.waitFor(() => expect(seenHere).toEqual([null]));
    const created = await there.signUpWithEmail('ada@example.com', 'analytical', 'Ada');
    await vi.waitFor(() => expect(seenHere).toEqual([null, created]));
    await there.signOut();
    await vi.waitFor(() => expect(seenHere).toEqual([null, created, null]));
  });

  it('Google sign-in needs the cloud service', async () => {
    const accounts = open(createMemoryDeviceFiles());
    await expect(accounts.startGoogleRedirect()).rejects.toThrow('Google sign-in needs the cloud service');
    await expect(accounts.signInWithGoogleIdToken('token')).rejects.toThrow('Google sign-in needs the cloud service');
  });
});

describe('a damaged accounts file', () => {
  it.each([
    ['not JSON', '{"version":1,"accounts":['],
    ['another shape', '{"version":2,"accounts":[]}'],
    ['an account without its hash', '{"version":1,"accounts":[{"uid":"x","email":"a@b.cd","displayName":null,"salt":"AA==","iterations":1,"createdAt":1}]}'],
  ])('(%s) is kept aside, said, and a new account can be made', async (_name, damaged) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const files = createMemoryDeviceFiles({ [ACCOUNTS_FILE]: damaged });
    const accounts = open(files);
    const seen = watch(accounts);
    await vi.waitFor(() => expect(seen).toEqual([null]));

    const aside = [...files.files.keys()].filter((path) => path.includes('.damaged-'));
    expect(aside).toHaveLength(1);
    expect(aside[0]).toMatch(/^device\/accounts\.damaged-[0-9T-]+Z\.json$/);
    expect(files.files.get(aside[0])).toBe(damaged);
    expect(accounts.problem()).toBe(
      `Accounts could not be read. The file was kept aside as ${aside[0].slice('device/'.length)}; you can create a new account.`,
    );

    // A restart does not copy it again, and the new account is kept beside the copy.
    open(files).onStateChanged(() => {});
    await accounts.signUpWithEmail('ada@example.com', 'analytical', 'Ada');
    expect([...files.files.keys()].filter((path) => path.includes('.damaged-'))).toEqual(aside);
    expect(stored(files).accounts).toHaveLength(1);
  });

  it('that cannot be copied aside is left as it is, and nothing is written over it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const files = createMemoryDeviceFiles({ [ACCOUNTS_FILE]: 'garbage' });
    files.beforeWrite = (path) => {
      if (path.includes('.damaged-')) throw new Error('disk full');
    };
    const accounts = open(files);
    const seen = watch(accounts);
    await vi.waitFor(() => expect(seen).toEqual([null]));
    expect(accounts.problem()).toMatch(/^Accounts could not be read, and the file could not be kept aside/);

    await expect(accounts.signUpWithEmail('ada@example.com', 'analytical', 'Ada')).rejects.toThrow('Accounts could not be read');
    expect(files.files.get(ACCOUNTS_FILE)).toBe('garbage');
  });
});
