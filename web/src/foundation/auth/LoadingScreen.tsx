import { LoaderCircle } from 'lucide-react';

/** What the page shows while the sign-in state is not known yet: a spinner on near-black. */
export function LoadingScreen() {
  return (
    <div
      role="progressbar"
      aria-label="Loading"
      className="fixed inset-0 flex items-center justify-center bg-[#030303] text-white/70"
    >
      <LoaderCircle className="size-8 animate-spin" aria-hidden="true" />
    </div>
  );
}
