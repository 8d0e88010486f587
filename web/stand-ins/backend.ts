import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { CONTROL_PREFIX, SESSION_PREFIX, type RecordedRequest, type ScriptedReply, type ScriptRule } from './script';

// A local stand-in for the product's HTTP back end, for tests and local runs. It listens on
// 127.0.0.1 only and speaks the back end's paths with scripted, deterministic answers:
//
//   POST /chat                  a chat completion whose content is made from the request
//   POST /transcribe            { text }, or 400 without base64Audio
//   POST /ai/smart-suggestion   a SmartSuggestion with observed_scene
//   POST /ai/crop-ask           { answer }
//   GET  /dictionary/<word>     a list with one dictionary entry
//   GET  /s2/favicons           a site's icon (the favicon service's path): one 1x1 PNG for any site
//   GET  /api/v2/entries/en/<word>  the public dictionary service's answer: a list of entries
//
// Tests run in parallel against one server, each in a session of its own: a session's base
// address is the server's address + "/s/<id>", and its script and request log are its own. The
// address without a session uses the session "default". Control paths (JSON):
//
//   PUT    /__stand-in/<id>/script     body: ScriptRule[]  (replaces the session's script)
//   GET    /__stand-in/<id>/requests   the requests of the session so far
//   DELETE /__stand-in/<id>            forgets the session
//
// It never writes request contents anywhere but the session's own log.

const MAX_BODY_BYTES = 32 * 1024 * 1024;
const DEFAULT_SESSION = 'default';
const CREATED = 1_700_000_000;

interface Session {
  rules: Array<ScriptRule & { used: number }>;
  requests: RecordedRequest[];
}

export interface BackendStandIn {
  /** "http://127.0.0.1:<port>"; the back end's base address for the session "default". */
  url: string;
  /** The base address of a session. */
  sessionBase(id: string): string;
  script(id: string, rules: ScriptRule[]): void;
  requests(id: string): RecordedRequest[];
  close(): Promise<void>;
}

type Json = Record<string, unknown>;

function textOfUserMessage(messages: unknown): string {
  if (!Array.isArray(messages)) return '';
  const last = [...messages].reverse().find((m: Json) => m?.role === 'user') as Json | undefined;
  const content = last?.content;
  if (typeof content === 'string') return content;
  if (Array.isArray(content)) {
    const part = content.find((p: Json) => p?.type === 'text') as Json | undefined;
    return typeof part?.text === 'string' ? part.text : '';
  }
  return '';
}

function chatReply(model: string, content: string): Json {
  return {
    id: `chatcmpl-standin-${model}`,
    object: 'chat.completion',
    created: CREATED,
    model,
    choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
    usage: { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 },
  };
}

const suggestionFor = (title: string): Json => ({
  observed_scene: title ? `A window titled "${title}" is open.` : 'A desktop is open.',
  primary: { label: `Explain ${title || 'this screen'}`.slice(0, 40), action: 'explain', prompt: `Explain ${title || 'what is on screen'}.` },
  additional: [
    { label: 'Extract key points', action: 'key_points', prompt: 'Extract the key points of what is on screen.' },
    { label: 'Analyze the data', action: 'analyze', prompt: 'Analyze the data on screen.' },
  ],
});

/** The stand-in's own answer: status and JSON body. */
function defaultAnswer(method: string, path: string, body: unknown): [number, unknown] {
  const request = (typeof body === 'object' && body !== null ? body : {}) as Json;
  const post = method === 'POST';

  if (path === '/chat' && post) {
    if (typeof request.model !== 'string' || !Array.isArray(request.messages)) {
      return [400, { error: 'A chat request needs a model and messages' }];
    }
    const text = textOfUserMessage(request.messages);
    const format = request.response_format as Json | undefined;
    if (format?.type === 'json_object') {
      const asksForReplyCheck = JSON.stringify(request.messages).includes('needsReply');
      const content = asksForReplyCheck ? { needsReply: text.includes('?') } : suggestionFor('');
      return [200, chatReply(request.model, JSON.stringify(content))];
    }
    const firstLine = text.split('\n')[0].slice(0, 80);
    return [200, chatReply(request.model, `Stand-in answer from ${request.model}: ${firstLine}`)];
  }

  if (path === '/transcribe' && post) {
    if (typeof request.base64Audio !== 'string' || request.base64Audio === '') {
      return [400, { error: 'Missing base64Audio in request body' }];
    }
    return [200, { text: `Stand-in transcript of ${Buffer.from(request.base64Audio, 'base64').length} bytes.` }];
  }

  if (path === '/ai/smart-suggestion' && post) {
    if (typeof request.base64Image !== 'string') return [400, { error: 'Missing base64Image in request body' }];
    const context = (request.context ?? {}) as Json;
    return [200, suggestionFor(typeof context.title === 'string' ? context.title : '')];
  }

  if (path === '/ai/crop-ask' && post) {
    if (typeof request.base64CroppedImage !== 'string') {
      return [400, { error: 'Missing base64CroppedImage in request body' }];
    }
    const question = typeof request.userQuestion === 'string' ? request.userQuestion : 'Explain this area.';
    return [200, { answer: `**Stand-in answer** to: ${question}` }];
  }

  if (path.startsWith('/dictionary/') && method === 'GET') {
    const word = decodeURIComponent(path.slice('/dictionary/'.length));
    if (!word) return [404, { error: 'No word given' }];
    return [
      200,
      [
        {
          word,
          phonetic: `/${word.toLowerCase()}/`,
          meanings: [
            {
              partOfSpeech: 'noun',
              definitions: [
                { definition: `A stand-in definition of "${word}".`, example: `The ${word} was on the desk.`, synonyms: [], antonyms: [] },
              ],
            },
          ],
        },
      ],
    ];
  }

  if (path.startsWith(PUBLIC_DICTIONARY_PATH) && method === 'GET') {
    const word = decodeURIComponent(path.slice(PUBLIC_DICTIONARY_PATH.length));
    if (!word) return [404, { title: 'No Definitions Found' }];
    return [200, publicEntries(word)];
  }

  return [404, { error: `No such path: ${method} ${path}` }];
}

const PUBLIC_DICTIONARY_PATH = '/api/v2/entries/en/';

/** The public service's shape: no sense labels, origin or homonym keys. */
const publicEntries = (word: string): Json[] => [
  {
    word,
    phonetic: '',
    phonetics: [{ audio: '' }, { text: `/${word.toLowerCase()}/`, audio: '' }],
    meanings: [
      {
        partOfSpeech: 'noun',
        definitions: [{ definition: `A public definition of "${word}".`, synonyms: [], antonyms: [] }],
        synonyms: [`${word}-like`],
        antonyms: [],
      },
    ],
    license: { name: 'CC BY-SA 3.0', url: 'https://creativecommons.org/licenses/by-sa/3.0' },
    sourceUrls: [],
  },
];

function matches(rule: ScriptRule, path: string, body: unknown): boolean {
  const pathMatches = rule.path.endsWith('/') ? path.startsWith(rule.path) : path === rule.path;
  if (!pathMatches) return false;
  if (rule.model === undefined) return true;
  return typeof body === 'object' && body !== null && (body as Json).model === rule.model;
}

function readBody(request: IncomingMessage): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new Error('body too large'));
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on('end', () => resolve(size > 0 ? Buffer.concat(chunks).toString('utf8') : null));
    request.on('error', reject);
  });
}

function parseBody(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// The page in the desktop shell has an origin of its own, so every answer allows any origin;
// the stand-in listens on the loopback address only.
const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type',
};

function send(response: ServerResponse, status: number, body: string, contentType: string): void {
  response.writeHead(status, { ...CORS_HEADERS, 'Content-Type': contentType, 'Content-Length': Buffer.byteLength(body) });
  response.end(body);
}

// A transparent 1x1 PNG.
const FAVICON_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

const sendJson = (response: ServerResponse, status: number, value: unknown) =>
  send(response, status, JSON.stringify(value), 'application/json');

export async function startBackendStandIn(options: { port?: number } = {}): Promise<BackendStandIn> {
  const sessions = new Map<string, Session>();
  const sessionOf = (id: string): Session => {
    let session = sessions.get(id);
    if (!session) {
      session = { rules: [], requests: [] };
      sessions.set(id, session);
    }
    return session;
  };

  function answerScripted(request: IncomingMessage, response: ServerResponse, reply: ScriptedReply, fallback: () => void) {
    const answer = () => {
      if (reply.drop) {
        request.socket.destroy();
        return;
      }
      if (reply.body === undefined && reply.json === undefined) {
        if (reply.status === undefined) return fallback();
        return sendJson(response, reply.status, { error: `Stand-in failure ${reply.status}` });
      }
      const text = reply.body ?? JSON.stringify(reply.json);
      send(response, reply.status ?? 200, text, reply.contentType ?? 'application/json');
    };
    if (!reply.delayMs) return answer();
    const timer = setTimeout(answer, reply.delayMs);
    // A client that gives up (an abort) must not leave the answer waiting.
    response.on('close', () => clearTimeout(timer));
  }

  async function handle(request: IncomingMessage, response: ServerResponse) {
    const url = new URL(request.url ?? '/', 'http://127.0.0.1');
    const method = request.method ?? 'GET';
    if (method === 'OPTIONS') {
      response.writeHead(204, CORS_HEADERS);
      response.end();
      return;
    }

    let bodyText: string | null;
    try {
      bodyText = await readBody(request);
    } catch {
      return sendJson(response, 413, { error: 'Request body too large' });
    }
    const body = parseBody(bodyText);

    if (url.pathname.startsWith(CONTROL_PREFIX)) {
      const [id, action] = url.pathname.slice(CONTROL_PREFIX.length).split('/');
      if (!id) return sendJson(response, 404, { error: 'No session' });
      if (method === 'DELETE' && !action) {
        sessions.delete(id);
        return sendJson(response, 200, {});
      }
      if (method === 'PUT' && action === 'script' && Array.isArray(body)) {
        sessionOf(id).rules = (body as ScriptRule[]).map((rule) => ({ ...rule, used: 0 }));
        return sendJson(response, 200, {});
      }
      if (method === 'GET' && action === 'requests') return sendJson(response, 200, sessionOf(id).requests);
      return sendJson(response, 400, { error: 'Unknown control request' });
    }

    let sessionId = DEFAULT_SESSION;
    let path = url.pathname;
    if (path.startsWith(SESSION_PREFIX)) {
      const rest = path.slice(SESSION_PREFIX.length);
      const slash = rest.indexOf('/');
      sessionId = slash === -1 ? rest : rest.slice(0, slash);
      path = slash === -1 ? '/' : rest.slice(slash);
    }
    const session = sessionOf(sessionId);
    session.requests.push({
      method,
      path,
      authorization: request.headers.authorization ?? null,
      contentType: request.headers['content-type'] ?? null,
      body,
    });

    const ownAnswer = () => {
      if (method === 'GET' && path === '/s2/favicons') {
        response.writeHead(200, { ...CORS_HEADERS, 'Content-Type': 'image/png', 'Content-Length': FAVICON_PNG.length });
        response.end(FAVICON_PNG);
        return;
      }
      const [status, value] = defaultAnswer(method, path, body);
      sendJson(response, status, value);
    };
    const rule = session.rules.find((r) => (r.times === undefined || r.used < r.times) && matches(r, path, body));
    if (!rule) return ownAnswer();
    rule.used++;
    answerScripted(request, response, rule.reply, ownAnswer);
  }

  const server = createServer((request, response) => {
    handle(request, response).catch((error: unknown) => {
      if (!response.headersSent) sendJson(response, 500, { error: String(error) });
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 0, '127.0.0.1', resolve);
  });
  const { port } = server.address() as AddressInfo;
  const url = `http://127.0.0.1:${port}`;

  return {
    url,
    sessionBase: (id) => `${url}${SESSION_PREFIX}${id}`,
    script: (id, rules) => {
      sessionOf(id).rules = rules.map((rule) => ({ ...rule, used: 0 }));
    },
    requests: (id) => sessionOf(id).requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
