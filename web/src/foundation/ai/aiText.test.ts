import { describe, expect, it } from 'vitest';
import { cleanAiOutput, describeAiError, dropFillerTranscript } from './aiText';

describe('cleanAiOutput', () => {
  it.each([
    ['', ''],
    [undefined, ''],
    ['  plain answer \n', 'plain answer'],
    ['<think>first I will\nconsider it</think>\n\nThe result.', 'The result.'],
    ['<THINK>a</Think>One<think>b</think> two', 'One two'],
    ['<think>never closed\n\nstill here', '<think>never closed\n\nstill here'],
    ['```markdown\n# Title\n\nBody\n```', '# Title\n\nBody'],
    ['```TEXT\nplain\n```', 'plain'],
    ['```\nbare fence\n```', 'bare fence'],
    ['```python\nprint(1)\n```', '```python\nprint(1)\n```'],
    ['```markdown\nopen fence only', '```markdown\nopen fence only'],
    ['The user wants a summary of the page.\n\n- point one', '- point one'],
    ['the image shows a chart.\nIt has bars.\n\nRevenue grew.', 'Revenue grew.'],
    ['The user wants a summary without any empty line', 'The user wants a summary without any empty line'],
    ['A paragraph that mentions The user wants later.\n\nRest', 'A paragraph that mentions The user wants later.\n\nRest'],
    ['Here is the summary\nThe text.', 'The text.'],
    ['HERE ARE THE KEY POINTS\n\n\n- a', '- a'],
    ['Analysis:\nGrowth is steady.', 'Growth is steady.'],
    ['Here is the summary:\nThe text.', 'Here is the summary:\nThe text.'],
    ['<think>x</think>\n```markdown\nThe user wants bullets.\n\nHere is the analysis\n- a\n```', '- a'],
  ])('%j → %j', (input, expected) => {
    expect(cleanAiOutput(input)).toBe(expected);
  });
});

describe('describeAiError', () => {
  const unavailable = 'The AI Vision model endpoint is temporarily unavailable. Falling back to text analysis...';
  const quota = 'API daily quota exceeded. Please try again later.';
  const tooFast = "You're making requests too quickly. Please wait a moment and try again.";

  it.each<[string, unknown, string]>([
    ['a JSON body whose error is a text', new Error('{"error":"Gemini server vision model unavailable"}'), 'Gemini server vision model unavailable'],
    ['a JSON body whose error has a message', new Error('{"error":{"message":"Bad request","code":400}}'), 'Bad request'],
    ['a JSON body whose error is neither', new Error('{"error":{"code":400}}'), '{"code":400}'],
    ['a JSON body without error', new Error('{"detail":"x"}'), '{"detail":"x"}'],
    ['a message that is no JSON', new Error('fetch failed'), 'fetch failed'],
    ['an empty message', new Error(''), 'Error'],
    ['a plain text value', 'just text', 'just text'],
    ['an object with an error key', { error: 'from the object' }, 'from the object'],
    ['an object whose error message says decommissioned', { error: { message: 'model x was decommissioned' } }, 'The requested AI model was updated. Please try again.'],
    ['"decommissioned" in the message', new Error('{"error":"model decommissioned"}'), unavailable],
    ['"no longer supported"', new Error('this model is no longer supported'), unavailable],
    ['"quota"', new Error('{"error":"quota reached"}'), quota],
    ['"exhausted"', new Error('Resource has been exhausted'), quota],
    ['"429" even inside JSON', new Error('{"error":{"message":"status 429"}}'), tooFast],
    ['"rate-limits"', new Error('see rate-limits'), tooFast],
    ['"Rate limit"', new Error('Rate limit hit'), tooFast],
    ['"rate limit" in lower case is not matched', new Error('rate limit hit'), 'rate limit hit'],
  ])('%s', (_case, error, expected) => {
    expect(describeAiError(error)).toBe(expected);
  });
});

describe('dropFillerTranscript', () => {
  it.each([
    ['Thank you.', ''],
    ['  thank   YOU!  ', ''],
    ['Thanks for watching!', ''],
    ["Thank you for watching this video.", ''],
    ['Subtitles by Amara.org', ''],
    ['You', ''],
    ['Bye.', ''],
    ['ご視聴ありがとうございました', ''],
    ['字幕：志愿者', ''],
    ['感谢您的观看。', ''],
    ['시청해 주셔서 감사합니다.', ''],
    ['Thank you for the quick reply, see you Monday.', 'Thank you for the quick reply, see you Monday.'],
    [' Keep my spacing. ', ' Keep my spacing. '],
    ['', ''],
  ])('%j → %j', (input, expected) => {
    expect(dropFillerTranscript(input)).toBe(expected);
  });
});
