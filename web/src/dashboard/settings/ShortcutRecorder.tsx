import { useEffect, useState, type KeyboardEvent, type MouseEvent, type SyntheticEvent } from 'react';
import { setAsideGlobalShortcuts } from '../../foundation/globalShortcuts';
import { cn } from '../../foundation/utils';
import {
  displayToken,
  heldModifiers,
  isMacSystem,
  isModifierKey,
  keyToken,
  MODIFIER_HINT,
  mouseToken,
  pendingPreview,
  shortcutTokens,
} from './shortcutRecording';

export interface ShortcutRecorderProps {
  value: string;
  /** Takes the recorded text as it is; the setting's setter normalises it. */
  onChange: (shortcut: string) => void;
}

function withhold(event: SyntheticEvent) {
  event.preventDefault();
  event.stopPropagation();
}

/** A control that shows a shortcut and records a new one from the next key or mouse press. */
export function ShortcutRecorder({ value, onChange }: ShortcutRecorderProps) {
  const [recording, setRecording] = useState(false);
  const [preview, setPreview] = useState('');
  const mac = isMacSystem();

  // The page's own shortcuts are held by this program while registered, so their keys would
  // never reach the recorder; they come back when recording ends.
  useEffect(() => (recording ? setAsideGlobalShortcuts() : undefined), [recording]);

  const stop = () => {
    setRecording(false);
    setPreview('');
  };
  const record = (shortcut: string) => {
    onChange(shortcut);
    stop();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!recording) return;
    withhold(event);
    if (event.key === 'Escape') {
      stop();
      return;
    }
    const modifiers = heldModifiers(event);
    if (isModifierKey(event.key)) {
      setPreview(pendingPreview(modifiers));
      return;
    }
    if (modifiers.length === 0) {
      setPreview(MODIFIER_HINT);
      return;
    }
    record([...modifiers, keyToken(event.key)].join('+'));
  };

  const onKeyUp = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (!recording) return;
    withhold(event);
    if (isModifierKey(event.key)) setPreview(pendingPreview(heldModifiers(event)));
  };

  const onMouseDown = (event: MouseEvent<HTMLButtonElement>) => {
    if (!recording) return;
    withhold(event);
    const modifiers = heldModifiers(event);
    if (modifiers.length === 0 && event.button !== 1 && event.button !== 2) return;
    record([...modifiers, mouseToken(event.button)].join('+'));
  };

  const onClick = (event: MouseEvent<HTMLButtonElement>) => {
    if (recording) {
      withhold(event);
      return;
    }
    setRecording(true);
    setPreview('');
  };

  const tokens = shortcutTokens(value);
  const previewText =
    preview === MODIFIER_HINT
      ? preview
      : shortcutTokens(preview)
          .map((token) => displayToken(token, mac))
          .join(' + ');

  return (
    <button
      type="button"
      title="Click to record shortcut (Esc to cancel)"
      data-recording={recording || undefined}
      onClick={onClick}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
      onMouseDown={onMouseDown}
      onMouseUp={recording ? withhold : undefined}
      onAuxClick={recording ? withhold : undefined}
      onContextMenu={(event) => event.preventDefault()}
      onBlur={stop}
      className={cn(
        // Its own width, wrapping inside itself: the row's text gives way first, the chip's never runs out.
        'flex min-h-10 min-w-44 max-w-64 shrink-0 flex-wrap items-center justify-center gap-1.5 rounded-xl border px-3 py-1.5 text-center text-sm transition-colors',
        recording
          ? 'border-pv-accent bg-pv-accent/10 text-pv-accent'
          : 'border-pv-border bg-pv-panel text-pv-text hover:border-pv-accent/60',
      )}
    >
      {recording ? (
        <>
          <span aria-hidden="true" className="size-2 animate-pulse rounded-full bg-red-500" />
          <span className="min-w-0">{previewText || 'Press shortcut keys... (Esc to cancel)'}</span>
        </>
      ) : tokens.length === 0 ? (
        <span className="text-pv-muted">Click to record shortcut</span>
      ) : (
        tokens.map((token, index) => (
          <span key={index} className="flex items-center gap-1.5">
            {index > 0 && <span className="text-pv-muted">+</span>}
            <kbd className="rounded-md border border-pv-border bg-pv-bg px-1.5 py-0.5 font-mono text-xs font-semibold">
              {displayToken(token, mac)}
            </kbd>
          </span>
        ))
      )}
    </button>
  );
}
