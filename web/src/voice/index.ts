// Voice dictation on the page: the flow, its errors and the live text's ordering.
export { SegmentCommitBuffer } from './SegmentCommitBuffer';
export type { RecordingResult, VoiceHealth, VoiceProcessingState, VoiceSegment, VoiceTarget } from './types';
export { useVoiceDictation, type FinalTextHandler, type VoiceDictation } from './useVoiceDictation';
export {
  classifyDevicePrecheck,
  classifyStartError,
  classifyVoiceResult,
  MICROPHONE_STOPPED,
  offersVoiceRetry,
  offersVoiceSettings,
  type VoiceErrorInfo,
  type VoiceErrorKind,
} from './voiceErrors';
export { DictationDelivery, dictationNoteHtml, isOwnProcess, REFOCUS_SETTLE_MS, type DeliveryPorts, type DictationHandler } from './dictationDelivery';
export { hudBottomOffset, VoiceHud, type VoiceHudProps } from './VoiceHud';
