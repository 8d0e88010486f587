import { describe, expect, it } from 'vitest';
import { classifyDevicePrecheck, classifyStartError, classifyVoiceResult, errorText } from './voiceErrors';

describe('classifyDevicePrecheck', () => {
  it.each([
    ['list unreadable', 'Mic A', ['Mic A'], true, 'cannot-check', 'Microphone list unavailable',
      "Pivra couldn't read your audio devices. Start your sound server (PulseAudio or PipeWire), then try again."],
    ['empty list', 'default', [], false, 'no-device', 'No microphone found', 'Connect a microphone, then try again.'],
    ['not a list', 'default', null, false, 'no-device', 'No microphone found', 'Connect a microphone, then try again.'],
    ['chosen device absent', 'USB Mic', ['Built-in'], false, 'device-missing', 'Microphone disconnected',
      '"USB Mic" isn\'t available right now. Reconnect it or pick another mic in Voice Settings.'],
  ])('%s', (_name, device, list, unreadable, kind, title, message) => {
    expect(classifyDevicePrecheck(device, list, unreadable)).toEqual({ kind, title, message });
  });

  it.each([
    ['default device', 'default', ['Built-in']],
    ['no device chosen', '', ['Built-in']],
    ['chosen device present', 'USB Mic', ['Built-in', 'USB Mic']],
  ])('%s is fine', (_name, device, list) => {
    expect(classifyDevicePrecheck(device, list, false)).toBeNull();
  });
});

describe('classifyStartError', () => {
  it.each([
    ['VOICE_NO_INPUT_DEVICE: No microphone', 'USB Mic', 'no-device', 'No microphone found',
      'Connect a microphone and try again.', 'settings'],
    ['VOICE_DEVICE_NOT_FOUND: gone', 'USB Mic', 'device-missing', 'Microphone disconnected',
      '"USB Mic" isn\'t available. Reconnect it or pick another mic.', 'settings'],
    ['VOICE_DEVICE_NOT_FOUND: gone', 'default', 'device-missing', 'Microphone disconnected',
      "Your selected microphone isn't available. Reconnect it or pick another mic.", 'settings'],
    ['VOICE_DEVICE_NOT_FOUND: gone', '', 'device-missing', 'Microphone disconnected',
      "Your selected microphone isn't available. Reconnect it or pick another mic.", 'settings'],
    ['VOICE_DEVICE_UNAVAILABLE: Microphone did not respond in time. Try again in a moment.', 'default',
      'device-unavailable', 'Microphone unavailable', 'Microphone did not respond in time. Try again in a moment.', 'settings'],
    ['VOICE_DEVICE_UNAVAILABLE:  open failed:busy :  x ', 'default', 'device-unavailable', 'Microphone unavailable',
      'open failed: busy : x', 'settings'],
    ['VOICE_DEVICE_UNAVAILABLE', 'default', 'device-unavailable', 'Microphone unavailable',
      "Pivra couldn't open your microphone. Try again in a moment.", 'settings'],
    // Containment is tested in the table's order.
    ['VOICE_DEVICE_UNAVAILABLE then VOICE_NO_INPUT_DEVICE', 'default', 'no-device', 'No microphone found',
      'Connect a microphone and try again.', 'settings'],
    ['Audio stream error: Entity killed', 'default', 'unknown', "Couldn't start recording",
      'Something went wrong. Try again in a moment.', 'retry'],
  ])('%s (device %j)', (error, device, kind, title, message, action) => {
    expect(classifyStartError(error, device)).toEqual({ kind, title, message, action });
  });

  it('reads the text of an error object and of anything else', () => {
    expect(classifyStartError(new Error('VOICE_NO_INPUT_DEVICE: none'), '').kind).toBe('no-device');
    expect(classifyStartError({ code: 'VOICE_DEVICE_NOT_FOUND' }, '').kind).toBe('device-missing');
    expect(errorText({ a: 1 })).toBe('{"a":1}');
    expect(errorText(undefined)).toBe('undefined');
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(errorText(cyclic)).toBe('[object Object]');
  });
});

describe('classifyVoiceResult', () => {
  it.each([
    [true, 'HTTP 500', 'transcription', 'Transcription failed', 'Your recording is safe. Retry to transcribe it again.', 'retry'],
    [true, '', 'no-audio', 'No speech recognised',
      'Audio was captured but no words came through. Try again, a little closer to the mic.', 'retry'],
    [true, undefined, 'no-audio', 'No speech recognised',
      'Audio was captured but no words came through. Try again, a little closer to the mic.', 'retry'],
    [false, 'HTTP 500', 'no-audio', 'No voice detected', 'Nothing was captured. Check your mic and try again.', 'settings'],
    // No service: nothing a retry or the settings could mend.
    [true, 'No AI service is configured for this program.', 'no-service', '', 'No AI service is configured for this program.', undefined],
  ])('captured %s, API error %j', (capturedAudio, apiError, kind, title, message, action) => {
    expect(classifyVoiceResult({ capturedAudio, apiError })).toEqual({ kind, title, message, action });
  });
});
