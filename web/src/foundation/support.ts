import { useCallback, useEffect, useRef, useState } from 'react';
import { openExternalUrl } from '../bridge';
import { COMMUNITY_INVITE_URL, SUPPORT_EMAIL, SUPPORT_MAIL_LINK } from './productLinks';

// The two ways to reach the people behind the product, the same from the guide orb, the first-run
// tutorial and the web site: the community's invitation, and a mail to the support address that
// also leaves the address on the clipboard for people without a mail program.

/** How long a surface says the address was copied. */
export const COPIED_NOTICE_MS = 2500;

/** Opens the community's invitation outside the program. Never throws. */
export function openCommunity(): Promise<void> {
  return openExternalUrl(COMMUNITY_INVITE_URL);
}

/**
 * Writes a text to the clipboard. True only when the clipboard took it: a missing clipboard
 * interface or a refused write is false, never an error.
 */
export async function copyToClipboard(text: string): Promise<boolean> {
  const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
  if (!clipboard?.writeText) return false;
  try {
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/**
 * Opens a mail to the support address, then copies the address. Both start at once, so the copy
 * still runs inside the press that asked for it. Resolves to whether the clipboard took the address.
 */
export async function emailSupport(): Promise<boolean> {
  const opened = openExternalUrl(SUPPORT_MAIL_LINK);
  const copied = copyToClipboard(SUPPORT_EMAIL);
  const [, accepted] = await Promise.all([opened, copied]);
  return accepted;
}

export interface SupportActions {
  /** The address was just copied: true for `COPIED_NOTICE_MS` after a copy the clipboard took. */
  copied: boolean;
  openCommunity: () => void;
  emailSupport: () => void;
}

/**
 * The support actions for a component. A copy that the clipboard refused says nothing, so the
 * address stays on show to be written down; a second copy within the notice does not lengthen it.
 */
export function useSupportActions(): SupportActions {
  const [copied, setCopied] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const pending = timers.current;
    return () => {
      mounted.current = false;
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const email = useCallback(() => {
    void emailSupport().then((accepted) => {
      if (!accepted || !mounted.current) return;
      setCopied(true);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        setCopied(false);
      }, COPIED_NOTICE_MS);
      timers.current.add(timer);
    });
  }, []);

  const community = useCallback(() => {
    void openCommunity();
  }, []);

  return { copied, openCommunity: community, emailSupport: email };
}
