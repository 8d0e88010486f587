#!/usr/bin/env node
// A local stand-in for the cloud sign-in service, for tests and local runs without the network.
//
// It answers the paths that the web SDK calls once it is switched to an emulator address
// (connectAuthEmulator): account creation, password sign-in, look-up, update, sign-in with an
// identity provider's ID token, and the token refresh. The database's streams are closed at once
// (nothing is stored); its other calls are refused. Accounts live in memory and vanish with
// the process. Tokens are unsigned JWTs: the web SDK reads their claims but never checks a
// signature, and nothing here is meant to be trusted.
//
// Run it:   node stand-ins/auth-stand-in.mjs [--port 9099]
// Point a build at it with the build mode "standin" and
//   VITE_FIREBASE_AUTH_EMULATOR_URL=http://127.0.0.1:9099
// (any non-empty VITE_FIREBASE_API_KEY serves). It listens on 127.0.0.1 only.

import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { pathToFileURL } from 'node:url';

const TOKEN_LIFETIME_S = 3600;
const IDENTITY = '/identitytoolkit.googleapis.com/v1/accounts:';
const SECURE_TOKEN = '/securetoken.googleapis.com/v1/token';
const GOOGLE_ISSUERS = new Set(['accounts.google.com', 'https://accounts.google.com']);

const base64url = (value) => Buffer.from(value).toString('base64url');

/** An unsigned JWT with these claims. */
export function unsignedJwt(claims) {
  return `${base64url(JSON.stringify({ alg: 'none', typ: 'JWT' }))}.${base64url(JSON.stringify(claims))}.`;
}

/** The claims of a JWT, or null when it is not one. The signature is not looked at. */
export function jwtClaims(token) {
  const parts = String(token ?? '').split('.');
  if (parts.length !== 3) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    return claims && typeof claims === 'object' ? claims : null;
  } catch {
    return null;
  }
}

/**
 * An ID token as the identity provider's sign-in page hands it over, for the provider account
 * `sub` with the given e-mail address, name and picture.
 */
export function googleIdToken({ sub, email, name, picture, lifetimeSeconds = TOKEN_LIFETIME_S }) {
  const now = Math.floor(Date.now() / 1000);
  return unsignedJwt({
    iss: 'https://accounts.google.com',
    aud: 'pivra-stand-in.apps.googleusercontent.com',
    sub,
    email,
    email_verified: true,
    name,
    picture,
    iat: now,
    exp: now + lifetimeSeconds,
  });
}

class ApiError extends Error {
  constructor(message, status = 400) {
    super(message);
    this.status = status;
  }
}

const hashPassword = (password) => createHash('sha256').update(password).digest('hex');
// The database's streaming calls (listening to documents). The stand-in holds no data.
const DATABASE_STREAM = '/google.firestore.v1.Firestore/';
const newId = (bytes) => randomBytes(bytes).toString('base64url');
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/**
 * Starts the stand-in on 127.0.0.1. Answers { url, port, accounts(), createAccount(), close() }.
 * @param {{ port?: number, projectId?: string }} [options]
 */
export async function startAuthStandIn({ port = 0, projectId = 'pivra-stand-in' } = {}) {
  const accounts = new Map(); // localId → account
  const refreshTokens = new Map(); // refresh token → localId

  const byEmail = (email) =>
    [...accounts.values()].find((a) => a.email && a.email.toLowerCase() === String(email).toLowerCase());

  function addAccount(fields) {
    const now = Date.now();
    const account = {
      localId: fields.localId ?? newId(21),
      email: fields.email,
      passwordHash: fields.password === undefined ? undefined : hashPassword(fields.password),
      displayName: fields.displayName,
      photoUrl: fields.photoUrl,
      providers: fields.providers ?? (fields.email ? [{ providerId: 'password', rawId: fields.email, email: fields.email }] : []),
      createdAt: String(now),
      lastLoginAt: String(now),
    };
    accounts.set(account.localId, account);
    return account;
  }

  function session(account, signInProvider) {
    account.lastLoginAt = String(Date.now());
    const now = Math.floor(Date.now() / 1000);
    const identities = {};
    for (const p of account.providers) {
      if (p.providerId === 'google.com') identities['google.com'] = [p.rawId];
    }
    if (account.email) identities.email = [account.email];
    const idToken = unsignedJwt({
      iss: `https://securetoken.google.com/${projectId}`,
      aud: projectId,
      auth_time: now,
      user_id: account.localId,
      sub: account.localId,
      iat: now,
      exp: now + TOKEN_LIFETIME_S,
      ...(account.email ? { email: account.email, email_verified: signInProvider === 'google.com' } : {}),
      ...(account.displayName ? { name: account.displayName } : {}),
      ...(account.photoUrl ? { picture: account.photoUrl } : {}),
      firebase: { identities, sign_in_provider: signInProvider },
    });
    const refreshToken = newId(32);
    refreshTokens.set(refreshToken, account.localId);
    return { idToken, refreshToken, expiresIn: String(TOKEN_LIFETIME_S) };
  }

  function publicView(account) {
    return {
      localId: account.localId,
      ...(account.email ? { email: account.email } : {}),
      ...(account.displayName ? { displayName: account.displayName } : {}),
      ...(account.photoUrl ? { photoUrl: account.photoUrl } : {}),
      emailVerified: account.providers.some((p) => p.providerId === 'google.com'),
      providerUserInfo: account.providers.map((p) => ({
        providerId: p.providerId,
        rawId: p.rawId,
        federatedId: p.rawId,
        ...(p.email ? { email: p.email } : {}),
        ...(account.displayName ? { displayName: account.displayName } : {}),
        ...(account.photoUrl ? { photoUrl: account.photoUrl } : {}),
      })),
      ...(account.passwordHash ? { passwordHash: 'stand-in', passwordUpdatedAt: Number(account.createdAt) } : {}),
      createdAt: account.createdAt,
      lastLoginAt: account.lastLoginAt,
      lastRefreshAt: new Date(Number(account.lastLoginAt)).toISOString(),
    };
  }

  function accountOfIdToken(idToken) {
    const claims = jwtClaims(idToken);
    if (!claims || typeof claims.user_id !== 'string') throw new ApiError('INVALID_ID_TOKEN');
    if (typeof claims.exp !== 'number' || claims.exp * 1000 < Date.now()) throw new ApiError('TOKEN_EXPIRED');
    const account = accounts.get(claims.user_id);
    if (!account) throw new ApiError('USER_NOT_FOUND');
    return account;
  }

  const routes = {
    signUp(body) {
      if (body.email === undefined && body.password === undefined) {
        const account = addAccount({ providers: [] });
        return { kind: 'identitytoolkit#SignupNewUserResponse', localId: account.localId, ...session(account, 'anonymous') };
      }
      if (!body.email || !EMAIL.test(body.email)) throw new ApiError('INVALID_EMAIL');
      if (!body.password) throw new ApiError('MISSING_PASSWORD');
      if (body.password.length < 6) throw new ApiError('WEAK_PASSWORD : Password should be at least 6 characters');
      if (byEmail(body.email)) throw new ApiError('EMAIL_EXISTS');
      const account = addAccount({ email: body.email, password: body.password, displayName: body.displayName });
      return {
        kind: 'identitytoolkit#SignupNewUserResponse',
        localId: account.localId,
        email: account.email,
        ...session(account, 'password'),
      };
    },

    signInWithPassword(body) {
      if (!body.email || !EMAIL.test(body.email)) throw new ApiError('INVALID_EMAIL');
      if (!body.password) throw new ApiError('MISSING_PASSWORD');
      const account = byEmail(body.email);
      // As with e-mail enumeration protection on: the same answer for an unknown address and a
      // wrong password.
      if (!account || account.passwordHash !== hashPassword(body.password)) {
        throw new ApiError('INVALID_LOGIN_CREDENTIALS');
      }
      return {
        kind: 'identitytoolkit#VerifyPasswordResponse',
        localId: account.localId,
        email: account.email,
        displayName: account.displayName ?? '',
        registered: true,
        ...session(account, 'password'),
      };
    },

    lookup(body) {
      return { kind: 'identitytoolkit#GetAccountInfoResponse', users: [publicView(accountOfIdToken(body.idToken))] };
    },

    update(body) {
      const account = accountOfIdToken(body.idToken);
      const deleted = new Set(body.deleteAttribute ?? []);
      if (deleted.has('DISPLAY_NAME')) delete account.displayName;
      if (deleted.has('PHOTO_URL')) delete account.photoUrl;
      if (typeof body.displayName === 'string') account.displayName = body.displayName;
      if (typeof body.photoUrl === 'string') account.photoUrl = body.photoUrl;
      if (typeof body.password === 'string') account.passwordHash = hashPassword(body.password);
      const view = publicView(account);
      return {
        kind: 'identitytoolkit#SetAccountInfoResponse',
        localId: view.localId,
        email: view.email,
        displayName: view.displayName,
        photoUrl: view.photoUrl,
        providerUserInfo: view.providerUserInfo,
        ...(body.returnSecureToken ? session(account, 'password') : {}),
      };
    },

    signInWithIdp(body) {
      const params = new URLSearchParams(String(body.postBody ?? ''));
      const providerId = params.get('providerId');
      if (providerId !== 'google.com') throw new ApiError(`INVALID_PROVIDER_ID : Provider Id is not supported.`);
      const claims = jwtClaims(params.get('id_token'));
      if (!claims || !GOOGLE_ISSUERS.has(claims.iss) || typeof claims.sub !== 'string') {
        throw new ApiError('INVALID_IDP_RESPONSE : Unable to parse Google id_token');
      }
      if (typeof claims.exp !== 'number' || claims.exp * 1000 < Date.now()) {
        throw new ApiError('INVALID_IDP_RESPONSE : The Google id_token has expired');
      }
      let account = [...accounts.values()].find((a) =>
        a.providers.some((p) => p.providerId === 'google.com' && p.rawId === claims.sub),
      );
      const isNewUser = !account;
      account ??= addAccount({
        email: claims.email,
        displayName: claims.name,
        photoUrl: claims.picture,
        providers: [{ providerId: 'google.com', rawId: claims.sub, email: claims.email }],
      });
      return {
        kind: 'identitytoolkit#VerifyAssertionResponse',
        providerId: 'google.com',
        federatedId: `https://accounts.google.com/${claims.sub}`,
        localId: account.localId,
        email: account.email,
        emailVerified: true,
        displayName: account.displayName,
        photoUrl: account.photoUrl,
        oauthIdToken: params.get('id_token'),
        rawUserInfo: JSON.stringify({ sub: claims.sub, email: claims.email, name: claims.name, picture: claims.picture }),
        isNewUser,
        ...session(account, 'google.com'),
      };
    },
  };

  function refresh(form) {
    if (form.get('grant_type') !== 'refresh_token') throw new ApiError('INVALID_GRANT_TYPE');
    const localId = refreshTokens.get(form.get('refresh_token') ?? '');
    const account = localId && accounts.get(localId);
    if (!account) throw new ApiError('INVALID_REFRESH_TOKEN');
    const { idToken, refreshToken, expiresIn } = session(account, account.providers[0]?.providerId ?? 'anonymous');
    return {
      access_token: idToken,
      id_token: idToken,
      refresh_token: refreshToken,
      expires_in: expiresIn,
      token_type: 'Bearer',
      user_id: account.localId,
      project_id: projectId,
    };
  }

  const server = createServer((request, response) => {
    // The SDK calls from the page's origin with headers of its own, so every answer allows any
    // origin and any header the preflight asks for.
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*');
    response.setHeader('Vary', 'Origin');
    // The database's streams are sent with credentials, which a browser only lets through when
    // the answer says so.
    if (request.headers.origin) response.setHeader('Access-Control-Allow-Credentials', 'true');
    if (request.method === 'OPTIONS') {
      response.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
      response.setHeader('Access-Control-Allow-Headers', request.headers['access-control-request-headers'] ?? '*');
      response.setHeader('Access-Control-Max-Age', '600');
      response.writeHead(204).end();
      return;
    }
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const send = (status, value) => {
        response.writeHead(status, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify(value));
      };
      try {
        const path = new URL(request.url ?? '/', 'http://stand-in').pathname;
        const text = Buffer.concat(chunks).toString('utf8');
        if (path.startsWith(DATABASE_STREAM)) {
          // Answered at once with no data: the database SDK takes that for a stream that closed
          // and opens it again later. An error status would make it probe an outside address
          // to see whether the network is up.
          response.writeHead(200, { 'Content-Type': 'text/plain' }).end();
          return;
        }
        if (request.method !== 'POST') throw new ApiError('NOT_FOUND', 404);
        if (path === SECURE_TOKEN) {
          send(200, refresh(new URLSearchParams(text)));
          return;
        }
        const route = path.startsWith(IDENTITY) ? routes[path.slice(IDENTITY.length)] : undefined;
        if (!route) throw new ApiError('NOT_FOUND', 404);
        let body;
        try {
          body = text ? JSON.parse(text) : {};
        } catch {
          throw new ApiError('INVALID_JSON');
        }
        send(200, route(body ?? {}));
      } catch (error) {
        const status = error instanceof ApiError ? error.status : 500;
        const message = error instanceof ApiError ? error.message : 'INTERNAL_ERROR';
        send(status, { error: { code: status, message, errors: [{ message, domain: 'global', reason: 'invalid' }] } });
      }
    });
  });

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const actualPort = server.address().port;

  return {
    url: `http://127.0.0.1:${actualPort}`,
    port: actualPort,
    /** Every account, as look-up answers it. */
    accounts: () => [...accounts.values()].map(publicView),
    /** Makes an account ahead of a test, so its id is known before it signs in. */
    createAccount: (fields) => publicView(addAccount(fields)),
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const portArgument = process.argv.indexOf('--port');
  const port = portArgument > 0 ? Number(process.argv[portArgument + 1]) : 9099;
  const standIn = await startAuthStandIn({ port });
  console.log(`[auth stand-in] listening on ${standIn.url}`);
  const stop = () => void standIn.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
