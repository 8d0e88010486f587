import { configuredIdentity } from './cloudMode';

// Who is signed in, as the back-end client and the cloud sync need it: the account id and a way
// to get its identity token. Both ask afresh on every request, so a sign-in or sign-out takes
// effect on the next one.
//
// By default the answer comes from the sign-in service the page uses (the cloud's client or the
// accounts on this device), the same one the account provider signs in with, so nothing has to be
// registered for the real page. Tests, and any stand-in for the sign-in service, install their own.

export interface SignedInIdentity {
  uid: string;
  /** The identity token; the client answers its cached token and renews an expired one. */
  getIdToken(): Promise<string>;
}

export type IdentitySource = () => SignedInIdentity | null;

let source: IdentitySource = configuredIdentity;

/** Replaces where the signed-in identity comes from; null goes back to the page's own. */
export function setIdentitySource(next: IdentitySource | null): void {
  source = next ?? configuredIdentity;
}

/** The signed-in account, or null when nobody is signed in. */
export function currentIdentity(): SignedInIdentity | null {
  return source();
}
