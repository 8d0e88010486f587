import { isInsideHost } from '../../bridge';

// Where the product's HTTP back end is reached. Chosen anew for every request from the build
// settings and the page's own address.

/** What every back-end request fails with when the build names no back end. */
export const NO_BACKEND_TEXT = 'No AI service is configured for this program.';

/** The native shell serves the page from its own scheme. */
const SHELL_PAGE_PROTOCOL = 'pivra-app:';

const DEVELOPMENT_HOSTS = new Set(['localhost', '127.0.0.1', '0.0.0.0', '[::1]']);

export interface ApiBaseInputs {
  /** The configured base address (a build setting, empty in the shipped build). */
  configured: string;
  /** The absolute address of the hosted back end; empty when the build names none. */
  hosted: string;
  /** The domain suffix of the hosted development environment; empty when there is none. */
  developmentSuffix: string;
  /** The page's own address. */
  page: { protocol: string; hostname: string };
  /** Whether the native shell's injected object is present. */
  insideHost: boolean;
}

function withoutTrailingSlashes(address: string): string {
  return address.trim().replace(/\/+$/, '');
}

function isLoopback(hostname: string): boolean {
  return hostname === 'localhost' || hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(hostname);
}

/**
 * Whether an absolute address may carry the user's identity token and data: https, or plain http
 * to this machine only (local runs and tests). Anything else would send them in the clear.
 */
function isSafeAbsolute(address: string): boolean {
  try {
    const url = new URL(address);
    return url.protocol === 'https:' || (url.protocol === 'http:' && isLoopback(url.hostname));
  } catch {
    return false;
  }
}

const warnedUnsafe = new Set<string>();
function refuseUnsafe(address: string): false {
  if (!warnedUnsafe.has(address)) {
    warnedUnsafe.add(address);
    console.warn('[AI Client] Ignoring the configured back-end address: it must use https (or http to this machine).');
  }
  return false;
}

export function chooseApiBase({ configured, hosted, developmentSuffix, page, insideHost }: ApiBaseInputs): string {
  const base = withoutTrailingSlashes(configured);
  const hostedBase = withoutTrailingSlashes(hosted);
  const hostname = page.hostname.toLowerCase();
  const absolute = /^https?:\/\//i.test(base);

  const inDesktop = insideHost || page.protocol === SHELL_PAGE_PROTOCOL;
  if (inDesktop) {
    return base !== '' && absolute && (isSafeAbsolute(base) || refuseUnsafe(base)) ? base : hostedBase;
  }

  const onDevelopmentHost =
    DEVELOPMENT_HOSTS.has(hostname) || (developmentSuffix !== '' && hostname.includes(developmentSuffix.toLowerCase()));
  if (onDevelopmentHost) return '/api';

  // On the web site a relative base stays on the page's own origin.
  if (base === '') return hostedBase;
  if (absolute || /^[a-z][a-z0-9+.-]*:/i.test(base)) return isSafeAbsolute(base) || refuseUnsafe(base) ? base : hostedBase;
  return base;
}

/** The back end's base address, without a trailing "/"; empty when the build names none. */
export function getApiBase(): string {
  return chooseApiBase({
    configured: import.meta.env.VITE_API_BASE ?? '',
    hosted: import.meta.env.VITE_HOSTED_API_BASE ?? '',
    developmentSuffix: import.meta.env.VITE_DEV_HOST_SUFFIX ?? '',
    page: { protocol: window.location.protocol, hostname: window.location.hostname },
    insideHost: isInsideHost(),
  });
}

/**
 * Whether the build names a back end for the AI features. Without one every AI feature answers
 * NO_BACKEND_TEXT and offers nothing that could not work either.
 */
export function isAiServiceConfigured(): boolean {
  return getApiBase() !== '';
}

/** Whether a failure is the one of a build without a back end, which no retry can mend. */
export function isNoBackendFailure(error: unknown): boolean {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message === NO_BACKEND_TEXT;
}

/**
 * The base address for a request; without one the request fails at once with words for the user,
 * rather than waiting on an address that nothing answers.
 */
export function requireApiBase(): string {
  const base = getApiBase();
  if (base === '') throw new Error(NO_BACKEND_TEXT);
  return base;
}
