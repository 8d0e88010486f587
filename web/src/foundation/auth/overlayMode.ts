import { invokeCommand } from '../../overlay/bridge';

export type InteractionMode = 'ghost' | 'floating' | 'dashboard';

/**
 * Tells the host how much of the overlay takes the mouse while the sign-in gate decides what is
 * on screen: "dashboard" while the sign-in dialog is open, "ghost" while it is dismissed, and
 * "floating" when the dialog goes away.
 *
 * Until the page's interaction provider exists this goes to the host directly, with no zones:
 * nothing else on a signed-out page takes clicks. Once that provider is in the chain, this
 * becomes its `setInteractionMode`, which also sends the zones it keeps.
 */
export function setOverlayMode(mode: InteractionMode): void {
  invokeCommand('update_interaction_zones', { zones: [], mode }).catch(() => {
    // invokeCommand has logged it; the host keeps its previous mode.
  });
}
