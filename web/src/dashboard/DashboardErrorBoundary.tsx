import { Component, type ErrorInfo, type ReactNode } from 'react';
import { LAYER } from '../foundation/layers';

interface Props {
  /** The error card shows only while the dashboard is open; a closed dashboard shows nothing. */
  isOpen: boolean;
  onClose: () => void;
  children: ReactNode;
}

interface State {
  error: Error | null;
}

/**
 * Catches a rendering error anywhere in the dashboard and shows it in place of the dashboard. The
 * card covers the whole overlay and takes every click, so it stands only while the dashboard is
 * open and can be closed like the dashboard: an error that comes back at once would otherwise
 * leave the desktop without a click. The error is kept until "Try Again" renders the dashboard
 * anew, so the next opening shows it again.
 */
export class DashboardErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Dashboard caught an error:', error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    if (!this.props.isOpen) return null;
    return (
      <div
        data-testid="dashboard-error"
        className="interaction-zone pointer-events-auto fixed inset-0 flex items-center justify-center bg-black/60 backdrop-blur-sm"
        style={{ zIndex: LAYER.dashboard }}
      >
        <div role="alertdialog" aria-label="Dashboard Error" className="w-[28rem] rounded-3xl border border-pv-border bg-pv-bg p-6 shadow-2xl">
          <h2 className="text-lg font-bold text-pv-text">Dashboard Error</h2>
          <p className="mt-1 text-sm text-pv-muted">Something went wrong while rendering the dashboard.</p>
          <pre className="mt-4 max-h-[240px] overflow-auto rounded-xl bg-black/5 p-3 text-xs whitespace-pre-wrap text-red-500 dark:bg-white/5">
            {error.message || String(error)}
          </pre>
          <div className="mt-5 flex justify-end gap-2">
            <button
              type="button"
              onClick={this.props.onClose}
              className="rounded-full px-4 py-2 text-sm font-semibold text-pv-muted hover:bg-black/5 dark:hover:bg-white/10"
            >
              Close
            </button>
            <button
              type="button"
              onClick={() => this.setState({ error: null })}
              className="rounded-full bg-pv-accent px-4 py-2 text-sm font-semibold text-pv-on-accent hover:opacity-90"
            >
              Try Again
            </button>
          </div>
        </div>
      </div>
    );
  }
}
