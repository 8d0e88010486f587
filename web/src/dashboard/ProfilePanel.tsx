import { LoaderCircle, X } from 'lucide-react';
import { motion } from 'motion/react';
import { useAuth } from '../foundation/auth/AuthProvider';
import { UserAvatar } from '../foundation/ui/UserAvatar';
import { DASHBOARD_SPRING } from './DashboardSidebar';

/** The account view over the dashboard's right-hand column. */
export function ProfilePanel({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const { user, loading, signOut } = useAuth();
  if (!isOpen) return null;
  return (
    <div className="absolute inset-0 z-40 flex items-center justify-center bg-pv-bg/40 backdrop-blur-md">
      <motion.div
        role="region"
        aria-label="Account"
        initial={{ opacity: 0, scale: 0.95, y: 10 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        exit={{ opacity: 0, scale: 0.95, y: 10 }}
        transition={DASHBOARD_SPRING}
        className="relative flex w-80 flex-col items-center gap-3 rounded-[2rem] border border-pv-border bg-pv-panel p-8 shadow-2xl"
      >
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="absolute top-4 right-4 flex size-8 items-center justify-center rounded-full text-pv-muted hover:bg-black/5 hover:text-pv-text dark:hover:bg-white/10"
        >
          <X size={16} aria-hidden="true" />
        </button>
        {loading ? (
          <>
            <LoaderCircle size={28} className="animate-spin text-pv-accent" aria-hidden="true" />
            <p className="text-sm text-pv-muted">Loading...</p>
          </>
        ) : (
          user && (
            <>
              <UserAvatar photoURL={user.photoURL} name={user.displayName} size={96} />
              <h3 className="text-lg font-bold text-pv-text">{user.displayName}</h3>
              <p className="text-sm text-pv-muted">{user.email}</p>
              <button
                type="button"
                onClick={() => {
                  void signOut();
                  onClose();
                }}
                className="mt-2 rounded-full bg-red-500/10 px-5 py-2 text-sm font-semibold text-red-700 hover:bg-red-500/20 dark:text-red-300"
              >
                Sign Out
              </button>
            </>
          )
        )}
      </motion.div>
    </div>
  );
}
