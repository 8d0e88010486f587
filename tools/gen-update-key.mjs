#!/usr/bin/env node
// Makes a new update-signing key pair in minisign's format and prints the value that goes into
// config/app.json as updater.pubkey (Base64 of the whole two-line public-key file).
//
// The secret half is written only when asked, to a file outside the repository, mode 0600;
// otherwise it is discarded. It is never printed.
//
//   node tools/gen-update-key.mjs [--secret-out /safe/place/update-key.pem]

import { generateKeyPairSync, randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { resolve, relative, dirname, isAbsolute } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');

const args = process.argv.slice(2);
const secretAt = args.indexOf('--secret-out');
const secretOut = secretAt >= 0 ? resolve(args[secretAt + 1] ?? '') : null;
if (secretOut) {
  const inside = relative(repo, secretOut);
  if (!inside.startsWith('..') && !isAbsolute(inside)) {
    console.error('refusing to write the secret key inside the repository');
    process.exit(1);
  }
}

const { publicKey, privateKey } = generateKeyPairSync('ed25519');
const rawPublic = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
const keyId = randomBytes(8);

// minisign names a key by its id read as a little-endian 64-bit number, in upper-case hex.
const keyIdHex = Buffer.from(keyId).reverse().toString('hex').toUpperCase();
const keyLine = Buffer.concat([Buffer.from('Ed', 'ascii'), keyId, rawPublic]).toString('base64');
const publicFile = `untrusted comment: minisign public key ${keyIdHex}\n${keyLine}\n`;

if (secretOut) {
  writeFileSync(secretOut, privateKey.export({ format: 'pem', type: 'pkcs8' }), { mode: 0o600 });
  console.error(`secret key written to ${secretOut}`);
}
console.log(`key id: ${keyIdHex}`);
console.log(`public key file:\n${publicFile}`);
console.log(`pubkey: ${Buffer.from(publicFile, 'utf8').toString('base64')}`);
