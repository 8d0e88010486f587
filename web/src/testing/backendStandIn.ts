import { inject } from 'vitest';
import { CONTROL_PREFIX, SESSION_PREFIX, type RecordedRequest, type ScriptRule } from '../../stand-ins/script';

// Page-side access to the back-end stand-in that the unit-test run starts: each test gets a
// session of its own, so files running side by side never see each other's scripts or requests.

declare module 'vitest' {
  export interface ProvidedContext {
    backendStandInUrl: string;
  }
}

export type { RecordedRequest, ScriptRule };

export interface StandInSession {
  /** The back end's base address for this session. */
  base: string;
  /** Replaces the session's script; requests no rule matches get the stand-in's own answers. */
  script(rules: ScriptRule[]): Promise<void>;
  /** The back-end requests of this session so far, in order. */
  requests(): Promise<RecordedRequest[]>;
}

let sessionCount = 0;

export function openStandInSession(): StandInSession {
  const url = inject('backendStandInUrl');
  const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}-${++sessionCount}`;
  const control = `${url}${CONTROL_PREFIX}${id}`;
  return {
    base: `${url}${SESSION_PREFIX}${id}`,
    async script(rules) {
      const response = await fetch(`${control}/script`, { method: 'PUT', body: JSON.stringify(rules) });
      if (!response.ok) throw new Error(`the stand-in refused the script: ${await response.text()}`);
    },
    async requests() {
      return (await (await fetch(`${control}/requests`)).json()) as RecordedRequest[];
    },
  };
}
