// Where the product lives outside the program: its web site, the support address and the
// community's invitation. Build settings, each with the shipped value; the settings panel, the
// site, the tutorial and the guide orb all take them from here.

import { siteUrlFrom } from './siteAddress';

const env = import.meta.env;

/** The product's web site, without a trailing "/". */
export const SITE_URL = siteUrlFrom(env.VITE_SITE_URL);

export const SUPPORT_EMAIL = env.VITE_SUPPORT_EMAIL || 'support@pivra.app';

/** The mail link that opens a message to the support address. */
export const SUPPORT_MAIL_LINK = `mailto:${SUPPORT_EMAIL}`;

// The site forwards this path to the current invitation, so a renewed invitation needs no new build.
export const COMMUNITY_INVITE_URL = env.VITE_COMMUNITY_INVITE_URL || `${SITE_URL}/community`;
