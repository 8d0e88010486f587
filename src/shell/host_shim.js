// Injected by the native shell at document start into the top frame of our own origin only.
// It is the page's one channel to native code: `window.__PIVRA_HOST__`.
// The two placeholders below are replaced by native code before injection.
(() => {
  'use strict';
  const token = __PIVRA_TOKEN__;
  const label = __PIVRA_LABEL__;
  const channel = window.webkit.messageHandlers.pivra;
  const post = channel.postMessage.bind(channel);

  // Long messages and answers cross in parts, so that the host's main thread never converts a long
  // text in one go, and long texts cross as they are, never escaped into JSON and parsed back (the
  // protocol is described with kMessagePart in ipc.hpp).
  const PART = __PIVRA_MESSAGE_PART__;
  // The page sends smaller parts than it takes: handing a text to the channel converts it on the
  // page's thread too, and a quarter part keeps each such step of a long save to a few
  // milliseconds. Two are under way at a time, so the host reads one while the page makes the next.
  const SEND_PART = PART / 4;
  const SENDS_AHEAD = 2;
  let nextLong = 1;
  const header = (key, value) => `{"token":${JSON.stringify(token)},"${key}":"${value}"}`;

  // Where the texts `pieces`, joined, end each part of at most `size` characters ([piece, offset]),
  // found without joining them: a part is made only when its turn comes, so a note file of many
  // megabytes never holds the page's thread in one go. A part never ends between the two halves of
  // a surrogate pair. One plain loop: this code runs too seldom to be compiled, and a note file
  // has tens of thousands of pieces.
  function partEnds(pieces, size) {
    const ends = [];
    let room = size;
    for (let p = 0; p < pieces.length; p += 1) {
      const piece = pieces[p];
      if (typeof piece !== 'string') throw new TypeError('a text to send is not a string');
      let at = 0;
      while (piece.length - at > room) {
        let end = at + room;
        const code = piece.charCodeAt(end - 1);
        if (code >= 0xd800 && code <= 0xdbff) end -= 1;
        ends.push([p, end]);
        at = end;
        room = size;
      }
      room -= piece.length - at;
      // A part that would end on the first half of a pair whose second half starts the next piece
      // ends one character sooner.
      const code = piece.charCodeAt(piece.length - 1);
      if (room === 0 && p < pieces.length - 1 && size > 1 && code >= 0xd800 && code <= 0xdbff) {
        ends.push([p, piece.length - 1]);
        room = size - 1;
      }
    }
    ends.push([pieces.length - 1, pieces[pieces.length - 1].length]);
    return ends;
  }

  function partText(pieces, [fromPiece, fromAt], [toPiece, toAt]) {
    if (fromPiece === toPiece) return pieces[fromPiece].slice(fromAt, toAt);
    const group = [pieces[fromPiece].slice(fromAt)];
    for (let p = fromPiece + 1; p < toPiece; p += 1) group.push(pieces[p]);
    group.push(pieces[toPiece].slice(0, toAt));
    return group.join('');
  }

  async function send(pieces) {
    const ends = partEnds(pieces, SEND_PART);
    if (ends.length === 1) return post(pieces.length === 1 ? pieces[0] : pieces.join(''));
    const id = nextLong++;
    const sent = [];
    for (let i = 0, from = [0, 0]; i < ends.length; from = ends[i], i += 1) {
      if (sent.length === SENDS_AHEAD) {
        const reply = await sent.shift();
        // A part that was not taken (the message grew too large) is the call's answer.
        if (reply !== '{"ok":null}') return reply;
      }
      sent.push(post(header('part', `${id}/${i}/${ends.length}`) + partText(pieces, from, ends[i])));
    }
    while (sent.length > 1) {
      const reply = await sent.shift();
      if (reply !== '{"ok":null}') return reply;
    }
    return sent[0];
  }

  // Parts of an answer asked for before the first of them has come: the host converts the next
  // while the page takes the last, yet a long answer never holds the host's main thread in one go
  // (the host reads every message that has arrived in one turn of its loop).
  const TAKES_AHEAD = 3;

  // The answer as an object: {ok} or {err}.
  async function receive(reply) {
    if (!reply.startsWith('{"parts":')) return JSON.parse(reply);
    const { id, count, text } = JSON.parse(reply).parts;
    const texts = new Array(count);
    let next = 0;
    const taker = async () => {
      while (next < count) {
        const index = next++;
        texts[index] = await post(header('take', `${id}/${index}`));
        if (!texts[index]) throw 'the answer was lost before it was read';
      }
    };
    await Promise.all(Array.from({ length: Math.min(TAKES_AHEAD, count) }, taker));
    return text === true ? { ok: texts.join('') } : JSON.parse(texts.join(''));
  }

  // Every call carries this load's token; native code refuses messages without it, so frames of
  // other origins (which have the message handler too, but not this closure) reach nothing.
  // `body`, when given, is one argument's text ({name, text}, the text a string or texts to be
  // joined), sent as it is after the call.
  async function invoke(cmd, args, body) {
    const call = { token, cmd, args: args === undefined ? {} : args };
    let pieces;
    if (body && (typeof body.text === 'string' || Array.isArray(body.text))) {
      call.body = body.name;
      pieces = [JSON.stringify(call) + '\n'].concat(body.text);
    } else {
      if (body) call.args = { ...call.args, [body.name]: body.text };
      pieces = [JSON.stringify(call)];
    }
    const answer = await receive(await send(pieces));
    if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
    throw answer.err;
  }

  // A link that would open a new browser window opens in the desktop's own browser, mail or
  // telephone program instead, through the link-opening service. Capture phase, so that a page
  // handler that stops the click's propagation cannot keep it inside the web view. Only the user's
  // own click counts: a click made by a script opens nothing.
  const EXTERNAL_LINK = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener(
    'click',
    (event) => {
      if (!event.isTrusted) return;
      const target = event.target;
      const start = target instanceof Element ? target : target && target.parentElement;
      const link = start ? start.closest('a') : null;
      if (!link || link.target !== '_blank') return;
      const address = link.href;
      if (typeof address !== 'string' || !EXTERNAL_LINK.test(address)) return;
      event.preventDefault();
      invoke('plugin:shell|open', { path: address }).catch((error) => {
        console.warn('[host] the link could not be opened:', error);
      });
    },
    true,
  );

  const listeners = new Map();
  let nextListener = 1;

  async function listen(event, handler) {
    const id = nextListener++;
    listeners.set(id, { event, handler });
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (error) {
      listeners.delete(id);
      throw error;
    }
    return () => {
      if (listeners.delete(id)) invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
    };
  }

  function dispatch(message) {
    for (const [id, listener] of listeners) {
      if (listener.event !== message.event) continue;
      try {
        listener.handler({ event: message.event, id, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  // Work the shell waits for before the program ends or restarts (a pending save). The shell
  // calls __PIVRA_HOST_FLUSH__ and waits for its promise, for a bounded time. A hook that answers
  // a text says what of the user's could not be saved; the flush answers those texts, and the
  // shell then holds an end the user asked for back once.
  const flushHooks = new Set();
  function registerFlushHook(hook) {
    const entry = { hook };
    flushHooks.add(entry);
    return () => {
      flushHooks.delete(entry);
    };
  }
  async function flush() {
    const runs = [...flushHooks].map(async ({ hook }) => hook());
    const outcomes = await Promise.allSettled(runs);
    const unsaved = [];
    for (const outcome of outcomes) {
      if (outcome.status === 'rejected') console.error('[host] flush failed:', outcome.reason);
      else if (typeof outcome.value === 'string' && outcome.value) unsaved.push(outcome.value);
    }
    return unsaved.length > 0 ? unsaved.join(' ') : true;
  }

  const currentWindow = Object.freeze({
    label,
    scaleFactor: () => invoke('plugin:window|scale_factor', { label }),
    innerPosition: () => invoke('plugin:window|inner_position', { label }),
    show: () => invoke('plugin:window|show', { label }),
    unminimize: () => invoke('plugin:window|unminimize', { label }),
    setAlwaysOnTop: (value) => invoke('plugin:window|set_always_on_top', { label, value }),
    setFocus: () => invoke('plugin:window|set_focus', { label }),
    close: () => invoke('plugin:window|close', { label }),
  });

  const BaseDirectory = Object.freeze({
    AppConfig: 'AppConfig',
    AppData: 'AppData',
    AppLocalData: 'AppLocalData',
    AppCache: 'AppCache',
    AppLog: 'AppLog',
  });

  const host = Object.freeze({
    invoke: (cmd, args) => invoke(cmd, args),
    listen,
    currentWindow: () => currentWindow,
    fs: Object.freeze({
      exists: (path, options) => invoke('plugin:fs|exists', { path, options: options || {} }),
      mkdir: (path, options) => invoke('plugin:fs|mkdir', { path, options: options || {} }),
      readTextFile: (path, options) => invoke('plugin:fs|read_text_file', { path, options: options || {} }),
      // `data`: a text, or texts that are written joined.
      writeTextFile: (path, data, options) =>
        invoke('plugin:fs|write_text_file', { path, options: options || {} }, { name: 'data', text: data }),
      BaseDirectory,
    }),
    autostart: Object.freeze({
      enable: () => invoke('plugin:autostart|enable', {}),
      disable: () => invoke('plugin:autostart|disable', {}),
      isEnabled: () => invoke('plugin:autostart|is_enabled', {}),
    }),
    shell: Object.freeze({ open: (path) => invoke('plugin:shell|open', { path }) }),
    app: Object.freeze({ getVersion: () => invoke('plugin:app|version', {}) }),
    registerFlushHook,
  });

  Object.defineProperty(window, '__PIVRA_HOST__', { value: host, enumerable: false });
  Object.defineProperty(window, '__PIVRA_HOST_DISPATCH__', { value: dispatch, enumerable: false });
  Object.defineProperty(window, '__PIVRA_HOST_FLUSH__', { value: flush, enumerable: false });
})();
