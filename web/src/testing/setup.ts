import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Testing Library unmounts after each test only where test globals exist; these tests import
// them, so unmount here, or every earlier tree would keep its timers and listeners.
afterEach(() => {
  cleanup();
});
