// Types of the sign-in stand-in (auth-stand-in.mjs), for the tests that start it.

export interface StandInAccount {
  localId: string;
  email?: string;
  displayName?: string;
  photoUrl?: string;
  emailVerified: boolean;
  providerUserInfo: Array<{ providerId: string; rawId: string; email?: string }>;
  createdAt: string;
  lastLoginAt: string;
}

export interface NewStandInAccount {
  localId?: string;
  email?: string;
  password?: string;
  displayName?: string;
  photoUrl?: string;
}

export interface AuthStandIn {
  url: string;
  port: number;
  accounts(): StandInAccount[];
  createAccount(fields: NewStandInAccount): StandInAccount;
  close(): Promise<void>;
}

export function startAuthStandIn(options?: { port?: number; projectId?: string }): Promise<AuthStandIn>;
export function unsignedJwt(claims: Record<string, unknown>): string;
export function jwtClaims(token: string): Record<string, unknown> | null;
export function googleIdToken(claims: {
  sub: string;
  email?: string;
  name?: string;
  picture?: string;
  lifetimeSeconds?: number;
}): string;
