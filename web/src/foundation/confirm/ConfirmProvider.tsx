import { AnimatePresence, motion } from 'motion/react';
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { cn } from '../utils';
import { LAYER } from '../layers';

export interface ConfirmRequest {
  title: string;
  message: string;
  onConfirm: () => void;
  /** Caption of the confirm button; "Delete" when not given. */
  confirmText?: string;
  /** "danger" (the default) paints the confirm button red; anything else uses the accent. */
  confirmStyle?: string;
}

export interface ConfirmContextValue {
  /** Shows the request and returns at once; the outcome arrives only through `onConfirm`. */
  confirm: (request: ConfirmRequest) => void;
}

const ConfirmContext = createContext<ConfirmContextValue | null>(null);

/** The one confirmation dialog of the page, opened by any part before a destructive action. */
export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [isOpen, setIsOpen] = useState(false);
  const [request, setRequest] = useState<ConfirmRequest | null>(null);
  // The request that may still be confirmed. The dialog stays on screen while it animates out;
  // clearing this first keeps a second press on the leaving button from confirming twice.
  const pending = useRef<ConfirmRequest | null>(null);

  const confirm = useCallback((next: ConfirmRequest) => {
    pending.current = next;
    setRequest(next);
    setIsOpen(true);
  }, []);

  const close = useCallback(() => {
    pending.current = null;
    setIsOpen(false);
  }, []);

  const accept = useCallback(() => {
    const confirmed = pending.current;
    if (!confirmed) return;
    pending.current = null;
    confirmed.onConfirm();
    setIsOpen(false);
  }, []);

  const value = useMemo(() => ({ confirm }), [confirm]);
  return (
    <ConfirmContext.Provider value={value}>
      {children}
      <ConfirmDialog isOpen={isOpen} request={request} onCancel={close} onConfirm={accept} />
    </ConfirmContext.Provider>
  );
}

export function useConfirm(): ConfirmContextValue {
  const context = useContext(ConfirmContext);
  if (!context) throw new Error('useConfirm must be used within ConfirmProvider');
  return context;
}

interface ConfirmDialogProps {
  isOpen: boolean;
  request: ConfirmRequest | null;
  onCancel: () => void;
  onConfirm: () => void;
}

export function ConfirmDialog({ isOpen, request, onCancel, onConfirm }: ConfirmDialogProps) {
  const danger = (request?.confirmStyle ?? 'danger') === 'danger';
  return (
    <AnimatePresence>
      {isOpen && request && (
        // The whole overlay takes the mouse while the dialog is open.
        <motion.div
          key="confirm-dialog"
          className="interaction-zone pointer-events-auto fixed inset-0 flex items-center justify-center"
          style={{ zIndex: LAYER.dialogs }}
          data-interaction-zone="true"
          role="presentation"
        >
          <motion.div
            data-testid="confirm-backdrop"
            className="absolute inset-0 bg-black/40"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            onClick={onCancel}
          />
          <motion.div
            role="dialog"
            aria-modal="true"
            aria-labelledby="confirm-dialog-title"
            className="relative w-full max-w-sm rounded-2xl border border-pv-border bg-pv-panel p-6 shadow-2xl"
            initial={{ opacity: 0, scale: 0.95, y: 10 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            exit={{ opacity: 0, scale: 0.95, y: 10 }}
            transition={{ type: 'spring', damping: 25, stiffness: 300 }}
          >
            <h2 id="confirm-dialog-title" className="text-lg font-semibold text-pv-text">
              {request.title}
            </h2>
            <p className="mt-2 text-sm text-pv-muted">{request.message}</p>
            <div className="mt-6 flex justify-end gap-3">
              <button
                type="button"
                className="rounded-lg px-4 py-2 text-sm font-medium text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/5"
                onClick={onCancel}
              >
                Cancel
              </button>
              <button
                type="button"
                className={cn(
                  'rounded-lg px-4 py-2 text-sm font-medium',
                  danger
                    ? // The red of the tint is too light for text on it (3.2:1): the caption is a deeper red.
                      'bg-[rgb(239_68_68/0.1)] text-red-700 hover:bg-[rgb(239_68_68/0.2)] dark:text-red-300'
                    : 'bg-pv-accent/10 text-pv-accent hover:bg-pv-accent/20',
                )}
                onClick={onConfirm}
              >
                {request.confirmText ?? 'Delete'}
              </button>
            </div>
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}
