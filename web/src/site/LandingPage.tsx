/** Stand-in for the marketing site that a plain browser shows. */
export function LandingPage() {
  return (
    <main className="flex h-full min-h-screen items-center justify-center bg-[#030303] text-white">
      <h1 className="text-5xl font-semibold tracking-tight">Pivra</h1>
    </main>
  );
}
