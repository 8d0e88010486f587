import { invokeCommand } from '../../bridge';
import type { ContextBinding } from '../../foundation/types';
import { parseLooseUrl } from './bindingRules';

// The picture of a binding: the executable's own icon for applications and windows, the favicon
// service's picture for sites and pages. Each key is looked up once for the page's life; a failure
// is remembered as no icon.

/** The favicon service's base address: a build setting, by default the public service. */
export function faviconServiceBase(): string {
  return (import.meta.env.VITE_FAVICON_SERVICE_URL || 'https://www.google.com').replace(/\/+$/, '');
}

const icons = new Map<string, Promise<string>>();

function siteHost(binding: ContextBinding): string {
  const identifier = binding.identifier;
  const host = binding.type === 'url' ? (parseLooseUrl(identifier)?.hostname ?? identifier) : identifier;
  return host.replace(/^www\./, '');
}

async function lookUp(binding: ContextBinding, path: string | undefined): Promise<string> {
  switch (binding.type) {
    case 'process':
    case 'window': {
      if (!path) return '';
      return (await invokeCommand<string | null>('get_process_icon', { path })) || '';
    }
    case 'domain':
    case 'url': {
      const host = siteHost(binding);
      if (!host) return '';
      const query = new URLSearchParams({ domain: host, sz: '64' });
      return `${faviconServiceBase()}/s2/favicons?${query.toString()}`;
    }
    default:
      return '';
  }
}

/** The binding's icon address, or undefined when it has none. */
export async function resolveBindingIcon(binding: ContextBinding, path?: string): Promise<string | undefined> {
  const key = `${binding.type}:${binding.identifier ?? ''}:${path ?? ''}`;
  let icon = icons.get(key);
  if (!icon) {
    icon = lookUp(binding, path).catch((error: unknown) => {
      console.error('Failed to resolve icon:', error);
      return '';
    });
    icons.set(key, icon);
  }
  return (await icon) || undefined;
}
