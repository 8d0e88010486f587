// The control vocabulary of the back-end stand-in, shared by the server and the tests that
// script it. No Node types here: page-side tests import it too.

/** How the stand-in answers one request. */
export interface ScriptedReply {
  /** 200 when absent. */
  status?: number;
  /** The body as JSON. */
  json?: unknown;
  /** The body as raw text, for malformed replies; wins over `json`. */
  body?: string;
  contentType?: string;
  /** Wait this long before answering. */
  delayMs?: number;
  /** Close the connection without answering: a network failure. */
  drop?: boolean;
}

/** Replaces the stand-in's own answer for matching requests; the first matching rule wins. */
export interface ScriptRule {
  /** The path after the base address, e.g. "/chat"; one ending in "/" matches every path it begins. */
  path: string;
  /** Only "/chat" requests for this model. */
  model?: string;
  /** How many requests the rule answers before it is used up; no limit when absent. */
  times?: number;
  reply: ScriptedReply;
}

/** One request as the stand-in received it. */
export interface RecordedRequest {
  method: string;
  path: string;
  /** The "Authorization" header as sent, or null. */
  authorization: string | null;
  contentType: string | null;
  /** The parsed JSON body; the raw text when it is no JSON; null without a body. */
  body: unknown;
}

/** Control paths, beside the back end's own: "/__stand-in/" + session + "/script" or "/requests". */
export const CONTROL_PREFIX = '/__stand-in/';
/** Base addresses of a session: the stand-in's address + "/s/" + session id. */
export const SESSION_PREFIX = '/s/';
