import { invokeCommand } from './bridge';
import { currentHost } from './host';

const PAGE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/**
 * Opens an address outside the program. Never throws and tells the user nothing: each way that
 * fails is followed by the next one (the host's command, the shell's open service, a link click,
 * and last the window itself).
 */
export async function openExternalUrl(address?: string | null): Promise<void> {
  const url = (address ?? '').trim();
  if (!url) return;

  const host = currentHost();
  if (host) {
    try {
      await invokeCommand('open_external_url', { url });
      return;
    } catch {
      // invokeCommand has logged it; try the shell's own open service.
    }
    try {
      await host.shell.open(url);
      return;
    } catch (error) {
      console.warn('[bridge] could not open the address through the host, using a link:', error);
    }
  }

  // Addresses come from notes and AI answers: a "javascript:" or "data:" address opened from the
  // page would run as our own script, so the page itself opens only web and mail addresses.
  if (!PAGE_SCHEMES.has(schemeOf(url))) {
    console.warn('[bridge] refused to open an address of this kind:', schemeOf(url) || '(not an address)');
    return;
  }

  const isMail = url.startsWith('mailto:');
  try {
    const link = document.createElement('a');
    link.href = url;
    // A mail address hands over to the mail program; a new browsing context would stay blank.
    if (!isMail) {
      link.target = '_blank';
      link.rel = 'noopener noreferrer';
    }
    try {
      document.body.appendChild(link);
      link.click();
    } finally {
      link.remove();
    }
  } catch {
    try {
      if (isMail) {
        window.location.href = url;
      } else {
        window.open(url, '_blank', 'noopener,noreferrer');
      }
    } catch {
      // Every way has failed; there is nobody left to tell.
    }
  }
}

function schemeOf(url: string): string {
  try {
    return new URL(url, document.baseURI).protocol;
  } catch {
    return '';
  }
}
