#!/usr/bin/env node
// Turns the web build's output folder into the embedded asset table (run by cmake/PivraAssets.cmake).
//
//   node tools/gen-assets.mjs --dist <web/dist> --out <folder> --icon <icon.png> --symbol <name>
//
// Writes into <folder>:
//   asset_blob.bin     every distinct file, brotli-compressed, one after another
//   asset_blob.S       pulls asset_blob.bin and the window icon into the object file (.incbin)
//   asset_table.gperf  key -> {offset, stored size, raw size}, for gperf's perfect hash
//   asset_table.hpp    the blob's and the icon's symbols and sizes, and the script hashes
// Keys are "/" + the file's path inside <dist> with "/" separators. Files with identical contents
// are stored once and share an offset. dist/site.html, the web host's pre-rendered site, is left out.
//
// A file is written only when its contents change, so a web build that produced the same files
// again recompiles and relinks nothing. <folder>/inputs.sha256 records what the outputs were made
// from (the files' names and digests, the icon, the symbol and this script); when it matches, the
// slow compression is skipped altogether.

import { existsSync, readFileSync, writeFileSync, readdirSync, rmSync, statSync, mkdirSync } from 'node:fs';
import { join, resolve, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createHash } from 'node:crypto';
import { cpus } from 'node:os';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

// Quality 11 is slow (about 1 MB/s); compress on every core. The pool starts at its first use,
// so setting its size here, before any compression, is early enough.
process.env.UV_THREADPOOL_SIZE ??= String(Math.max(4, cpus().length));
const brotliCompress = promisify(zlib.brotliCompress);

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || argv[i + 1] === undefined) usage();
    args[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of ['dist', 'out', 'icon', 'symbol']) if (!args[name]) usage();
  return args;
}

function usage() {
  console.error('usage: gen-assets.mjs --dist <dir> --out <dir> --icon <png> --symbol <name>');
  process.exit(2);
}

function fail(message) {
  console.error(`gen-assets: ${message}`);
  process.exit(1);
}

// Relative paths of every file below dir, with "/" separators, in byte order.
function listFiles(dir, prefix = '') {
  const found = [];
  for (const name of readdirSync(join(dir, prefix))) {
    const relative = prefix ? `${prefix}/${name}` : name;
    const stats = statSync(join(dir, relative));
    if (stats.isDirectory()) found.push(...listFiles(dir, relative));
    else if (stats.isFile()) found.push(relative);
  }
  return found;
}

const WEB_HOST_ONLY = new Set(['site.html']);

const TEXT_EXTENSIONS = new Set([
  '.html', '.htm', '.js', '.mjs', '.cjs', '.css', '.json', '.map', '.svg', '.txt', '.xml',
  '.webmanifest', '.md',
]);

function compress(bytes, extension) {
  return brotliCompress(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
      [zlib.constants.BROTLI_PARAM_MODE]: TEXT_EXTENSIONS.has(extension)
        ? zlib.constants.BROTLI_MODE_TEXT
        : zlib.constants.BROTLI_MODE_GENERIC,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
}

// Writes text or bytes to path unless the file already holds exactly that.
function writeIfChanged(path, contents) {
  const bytes = Buffer.isBuffer(contents) ? contents : Buffer.from(contents);
  if (existsSync(path) && readFileSync(path).equals(bytes)) return false;
  writeFileSync(path, bytes);
  return true;
}

const OUTPUTS = ['asset_blob.bin', 'asset_blob.S', 'asset_table.gperf', 'asset_table.hpp'];

// A gperf keyword in its quoted form: printable ASCII as is, everything else as octal escapes.
function gperfKey(key) {
  let quoted = '"';
  for (const byte of Buffer.from(key, 'utf8')) {
    const c = String.fromCharCode(byte);
    if (c === '"' || c === '\\') quoted += `\\${c}`;
    else if (byte >= 0x20 && byte < 0x7f) quoted += c;
    else quoted += `\\${byte.toString(8).padStart(3, '0')}`;
  }
  return `${quoted}"`;
}

// A string literal for the assembler's .incbin.
const asmString = (text) => `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;

const cppString = (text) => JSON.stringify(text); // the hashes are plain ASCII

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const dist = resolve(args.dist);
  const out = resolve(args.out);
  const icon = resolve(args.icon);
  const symbol = args.symbol.replace(/[^A-Za-z0-9_]/g, '_');

  // The pre-rendered site is for the web host alone: the desktop never parses the site's markup.
  const files = listFiles(dist)
    .filter((file) => !WEB_HOST_ONLY.has(file))
    .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  if (!files.includes('index.html')) fail(`${dist}/index.html does not exist`);
  const iconBytes = readFileSync(icon);
  if (!iconBytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) {
    fail(`${icon} is not a PNG file`);
  }

  const raws = files.map((file) => readFileSync(join(dist, file)));
  const digests = raws.map((raw) => createHash('sha256').update(raw).digest());

  // Everything the outputs depend on; the same inputs give the same outputs.
  const inputs = createHash('sha256');
  for (const part of [readFileSync(fileURLToPath(import.meta.url)), symbol, dist, out, icon, iconBytes]) {
    inputs.update(part).update('\0');
  }
  files.forEach((file, i) => inputs.update(file).update('\0').update(digests[i]));
  const inputsDigest = `${inputs.digest('hex')}\n`;
  const inputsFile = join(out, 'inputs.sha256');
  const upToDate = () =>
    existsSync(inputsFile) &&
    readFileSync(inputsFile, 'utf8') === inputsDigest &&
    OUTPUTS.every((name) => existsSync(join(out, name)));
  if (upToDate()) {
    console.log(`gen-assets: ${files.length} files, unchanged`);
    return;
  }

  // One stored copy per distinct content, in the order of the first key that has it.
  const copies = new Map(); // content digest -> { raw, stored (promise), offset }
  const entries = [];
  const scriptHashes = [];
  files.forEach((file, i) => {
    const raw = raws[i];
    const digest = digests[i];
    const id = digest.toString('hex');
    if (!copies.has(id)) copies.set(id, { raw, stored: compress(raw, extname(file).toLowerCase()) });
    entries.push({ key: `/${file}`, id });
    if (file.endsWith('.js')) scriptHashes.push(`'sha256-${digest.toString('base64')}'`);
  });

  let offset = 0;
  const blobParts = [];
  for (const copy of copies.values()) {
    copy.stored = await copy.stored;
    copy.offset = offset;
    offset += copy.stored.length;
    blobParts.push(copy.stored);
  }
  if (offset > 0xffffffff) fail('the compressed assets exceed 4 GiB');
  const blobSize = offset;

  mkdirSync(out, { recursive: true });
  // Removed first: a run stopped half-way must not leave a record that the outputs are current.
  rmSync(inputsFile, { force: true });
  writeIfChanged(join(out, 'asset_blob.bin'), Buffer.concat(blobParts));

  writeIfChanged(join(out, 'asset_blob.S'), [
    `/* Generated by tools/gen-assets.mjs from ${dist}. Do not edit. */`,
    '\t.section .rodata.pivra_assets,"a"',
    ...[
      [`pivra_asset_blob_${symbol}`, join(out, 'asset_blob.bin')],
      [`pivra_default_icon_${symbol}`, icon],
    ].flatMap(([name, path]) => [
      `\t.globl ${name}`,
      `\t.hidden ${name}`,
      `\t.type ${name}, @object`,
      '\t.balign 16',
      `${name}:`,
      `\t.incbin ${asmString(path)}`,
      `\t.size ${name}, . - ${name}`,
    ]),
    // The blob needs no executable stack; say so, or the linker marks the program as needing one.
    '\t.section .note.GNU-stack,"",@progbits',
    '',
  ].join('\n'));

  writeIfChanged(join(out, 'asset_table.gperf'), [
    '%language=C++',
    '%define class-name AssetTable',
    '%define lookup-function-name lookup',
    '%define word-array-name asset_words',
    '%struct-type',
    '%readonly-tables',
    '%global-table',
    '%compare-lengths',
    '%enum',
    'struct AssetEntry { const char* name; std::uint32_t offset; std::uint32_t stored_size; std::uint32_t raw_size; };',
    '%%',
    ...entries.map(({ key, id }) => {
      const copy = copies.get(id);
      return `${gperfKey(key)}, ${copy.offset}, ${copy.stored.length}, ${copy.raw.length}`;
    }),
    '%%',
    '',
  ].join('\n'));

  writeIfChanged(join(out, 'asset_table.hpp'), [
    `// Generated by tools/gen-assets.mjs from ${dist}. Do not edit.`,
    '#pragma once',
    '',
    '#include <array>',
    '#include <cstddef>',
    '#include <string_view>',
    '',
    `extern "C" const unsigned char pivra_asset_blob_${symbol}[];`,
    `extern "C" const unsigned char pivra_default_icon_${symbol}[];`,
    '',
    'namespace pivra::generated {',
    '',
    `inline const unsigned char* const asset_blob = pivra_asset_blob_${symbol};`,
    `inline constexpr std::size_t asset_blob_size = ${blobSize};`,
    `inline const unsigned char* const default_icon = pivra_default_icon_${symbol};`,
    `inline constexpr std::size_t default_icon_size = ${iconBytes.length};`,
    '',
    '// "\'sha256-<Base64 of the SHA-256 digest>\'" of every script, for a content-security policy.',
    `inline constexpr std::array<std::string_view, ${scriptHashes.length}> script_hashes{{`,
    ...scriptHashes.map((hash) => `    ${cppString(hash)},`),
    '}};',
    '',
    '}  // namespace pivra::generated',
    '',
  ].join('\n'));

  writeFileSync(inputsFile, inputsDigest);
  console.log(`gen-assets: ${entries.length} files, ${copies.size} stored, ${blobSize} bytes compressed`);
}

main().catch((error) => fail(error.stack ?? String(error)));
