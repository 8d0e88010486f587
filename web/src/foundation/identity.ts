import { auth } from './firebase';

// Who is signed in, as the back-end client and the cloud sync need it: the account id and a way
// to get its identity token. Both ask afresh on every request, so a sign-in or sign-out takes
// effect on the next one.
//
// By default the answer comes from the authentication client that the page shell creates, the
// same one the account provider signs in with, so nothing has to be registered for the real
// page. Tests, and any stand-in for the authentication client, install their own source.

export interface SignedInIdentity {
  uid: string;
  /** The identity token; the client answers its cached token and renews an expired one. */
  getIdToken(): Promise<string>;
}

export type IdentitySource = () => SignedInIdentity | null;

const fromAuthClient: IdentitySource = () => {
  const user = auth?.currentUser;
  return user ? { uid: user.uid, getIdToken: () => user.getIdToken() } : null;
};

let source: IdentitySource = fromAuthClient;

/** Replaces where the signed-in identity comes from; null goes back to the authentication client. */
export function setIdentitySource(next: IdentitySource | null): void {
  source = next ?? fromAuthClient;
}

/** The signed-in account, or null when nobody is signed in or the cloud is not configured. */
export function currentIdentity(): SignedInIdentity | null {
  return source();
}
