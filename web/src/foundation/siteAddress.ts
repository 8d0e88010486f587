// The product's web site address: a build setting with the shipped value. The page reads it through
// productLinks; the build reads it here too, for the site's head and its crawler files.

export const DEFAULT_SITE_URL = 'https://pivra.app';

/** The site's address from a build setting, without a trailing "/"; the shipped one when unset. */
export function siteUrlFrom(setting: string | undefined): string {
  return (setting?.trim() || DEFAULT_SITE_URL).replace(/\/+$/, '');
}
