import { useState } from 'react';
import { DEVICE_KEYS, readDeviceValue, useWindowEvent } from '../storage';

export interface UpdateAvailability {
  hasUpdate: boolean;
  availableVersion: string | null;
}

/** The version an earlier check found, kept across restarts; null when none is known. */
function storedVersion(): string | null {
  return readDeviceValue(DEVICE_KEYS.updateAvailableVersion) || null;
}

/**
 * Whether a newer version is known: the flag the last check stored, then every announcement of a
 * later check. An announcement without a version still counts, shown as "available".
 */
export function useUpdateAvailability(): UpdateAvailability {
  const [version, setVersion] = useState<string | null>(storedVersion);
  useWindowEvent('pivra-update-availability-changed', (detail) => {
    setVersion(detail?.available ? detail.version || 'available' : null);
  });
  return { hasUpdate: version !== null, availableVersion: version };
}
