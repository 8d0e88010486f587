import { isNoBackendFailure, NO_BACKEND_TEXT } from '../foundation/api/apiBase';

// Every voice failure the user can see, described once: its kind, headline, explanation and the
// action its notification offers.

export type VoiceErrorKind =
  | 'cannot-check'
  | 'no-device'
  | 'device-missing'
  | 'device-unavailable'
  | 'unknown'
  | 'transcription'
  | 'no-audio'
  | 'no-service';

export interface VoiceErrorInfo {
  kind: VoiceErrorKind;
  title: string;
  message: string;
  action?: 'settings' | 'retry';
}

/** The text of a failure: an error's message, a text as it is, anything else as JSON. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    const json = JSON.stringify(error);
    if (typeof json === 'string') return json;
  } catch {
    // Cycles and the like: the plain conversion below.
  }
  return String(error);
}

const isDefaultDevice = (device: string | null | undefined) => !device || device === 'default';

/** The chosen microphone checked against the device list before a recording starts; null when it is fine. */
export function classifyDevicePrecheck(
  device: string | null | undefined,
  devices: unknown,
  unreadable: boolean,
): VoiceErrorInfo | null {
  if (unreadable) {
    // The list is read over a new connection to the sound server each time: starting the server
    // is enough, no restart of the program is needed.
    return {
      kind: 'cannot-check',
      title: 'Microphone list unavailable',
      message:
        "Pivra couldn't read your audio devices. Start your sound server (PulseAudio or PipeWire), then try again.",
    };
  }
  const list = Array.isArray(devices) ? devices : [];
  if (list.length === 0) {
    return { kind: 'no-device', title: 'No microphone found', message: 'Connect a microphone, then try again.' };
  }
  if (!isDefaultDevice(device) && !list.includes(device)) {
    return {
      kind: 'device-missing',
      title: 'Microphone disconnected',
      message: `"${device}" isn't available right now. Reconnect it or pick another mic in Voice Settings.`,
    };
  }
  return null;
}

/** A failed start, told by the code at the front of the recorder's error text. */
export function classifyStartError(error: unknown, device: string | null | undefined): VoiceErrorInfo {
  const text = errorText(error);
  if (text.includes('VOICE_NO_INPUT_DEVICE')) {
    return {
      kind: 'no-device',
      title: 'No microphone found',
      message: 'Connect a microphone and try again.',
      action: 'settings',
    };
  }
  if (text.includes('VOICE_DEVICE_NOT_FOUND')) {
    const name = isDefaultDevice(device) ? 'Your selected microphone' : `"${device}"`;
    return {
      kind: 'device-missing',
      title: 'Microphone disconnected',
      message: `${name} isn't available. Reconnect it or pick another mic.`,
      action: 'settings',
    };
  }
  if (text.includes('VOICE_DEVICE_UNAVAILABLE')) {
    const detail = text.split(/:\s*/).slice(1).join(': ').trim();
    return {
      kind: 'device-unavailable',
      title: 'Microphone unavailable',
      message: detail || "Pivra couldn't open your microphone. Try again in a moment.",
      action: 'settings',
    };
  }
  return {
    kind: 'unknown',
    title: "Couldn't start recording",
    message: 'Something went wrong. Try again in a moment.',
    action: 'retry',
  };
}

/** A recording whose microphone went quiet without an error of its own. */
export const MICROPHONE_STOPPED: VoiceErrorInfo = {
  kind: 'device-unavailable',
  title: 'Microphone stopped responding',
  message: 'Your microphone stopped sending audio. Check it and try again.',
};

/**
 * A build without a transcription service: dictation is refused before anything is recorded, as
 * neither a retry nor the voice settings could give it a text.
 */
export const NO_TRANSCRIPTION_SERVICE: VoiceErrorInfo = { kind: 'no-service', title: '', message: NO_BACKEND_TEXT };

/** A recording that gave no text. */
export function classifyVoiceResult({
  capturedAudio,
  apiError,
}: {
  capturedAudio: boolean;
  apiError?: string | null;
}): VoiceErrorInfo {
  if (isNoBackendFailure(apiError)) return NO_TRANSCRIPTION_SERVICE;
  if (capturedAudio && apiError) {
    return {
      kind: 'transcription',
      title: 'Transcription failed',
      message: 'Your recording is safe. Retry to transcribe it again.',
      action: 'retry',
    };
  }
  if (capturedAudio) {
    return {
      kind: 'no-audio',
      title: 'No speech recognised',
      message: 'Audio was captured but no words came through. Try again, a little closer to the mic.',
      action: 'retry',
    };
  }
  return {
    kind: 'no-audio',
    title: 'No voice detected',
    message: 'Nothing was captured. Check your mic and try again.',
    action: 'settings',
  };
}

/** The errors that the voice settings can mend; a failed transcription or start is retried instead. */
export function offersVoiceSettings(kind: VoiceErrorKind | null): boolean {
  return kind !== null && kind !== 'transcription' && kind !== 'unknown' && kind !== 'no-service';
}

/** Whether a new attempt could end otherwise; without a service none can. */
export function offersVoiceRetry(kind: VoiceErrorKind | null): boolean {
  return kind !== 'no-service';
}
