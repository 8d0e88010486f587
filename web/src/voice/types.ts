// The answers of the native recording commands, as the host writes them.

/** get_voice_next_segment */
export interface VoiceSegment {
  ready: boolean;
  is_speech: boolean;
  end_offset: number;
  rms: number | null;
  wav_b64: string;
}

/** get_voice_recording_health */
export interface VoiceHealth {
  is_recording: boolean;
  sample_count: number;
  last_error: string | null;
}

/** stop_voice_recording: the whole recording as a WAV in Base64 ("" when empty), and its level. */
export type RecordingResult = [wav: string, rms: number | null];

export type VoiceProcessingState = 'none' | 'cloud' | 'error';
export type VoiceTarget = 'cursor' | 'note';
