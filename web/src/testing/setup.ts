import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Testing Library unmounts after each test only where test globals exist; these tests import
// them, so unmount here, or every earlier tree would keep its timers and listeners.
afterEach(() => {
  cleanup();
});

// A waited-for change arrives within a few frames on a quiet machine, but a loaded two-core CI
// machine can take seconds: waiting longer costs nothing where it passes.
configure({ asyncUtilTimeout: 5_000 });
