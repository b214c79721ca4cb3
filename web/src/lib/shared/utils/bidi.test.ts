import { describe, expect, it } from 'vitest';
import { isolateText } from './bidi';

const FSI = '\u2068', PDI = '\u2069', RLO = '\u202E', LRE = '\u202A', PDF = '\u202C', RLI = '\u2067', RLM = '\u200F';

describe('isolateText', () => {
  // Whatever a name leaves open is closed inside its isolate, so that an
  // override cannot run on into the words after it.
  it.each([
    ['a left-to-right name', 'Ada Lovelace', 'Ada Lovelace'],
    ['letters with marks', 'Żółć Gdańsk', 'Żółć Gdańsk'],
    ['nothing', '', ''],
    ['a Hebrew name', 'דוד', `${FSI}דוד${PDI}`],
    ['an Arabic name', 'القاهرة', `${FSI}القاهرة${PDI}`],
    ['a name from beyond the first plane (Adlam)', 'Ali \u{1E900}', `${FSI}Ali \u{1E900}${PDI}`],
    ['a mark alone', `Ann${RLM}`, `${FSI}Ann${RLM}${PDI}`],
    ['an override left open', `Ali ${RLO}evil`, `${FSI}Ali ${RLO}evil${PDF}${PDI}`],
    ['an override closed', `${RLO}a${PDF}b`, `${FSI}${RLO}a${PDF}b${PDI}`],
    ['an embedding in an override, both open', `${RLO}${LRE}x`, `${FSI}${RLO}${LRE}x${PDF}${PDF}${PDI}`],
    ['an override in an isolate, both open', `${RLI}${RLO}x`, `${FSI}${RLI}${RLO}x${PDF}${PDI}${PDI}`],
    // A terminator without its opener would close the isolate around the name.
    ['an isolate end without its opener', `x${PDI}${RLO}y`, `${FSI}x${RLO}y${PDF}${PDI}`],
    ['an embedding end without its opener', `x${PDF}`, `${FSI}x${PDI}`],
    ['an embedding end across an isolate', `${RLI}a${PDF}b`, `${FSI}${RLI}ab${PDI}${PDI}`],
    // An isolate's end closes the embeddings opened inside it.
    ['an isolate end over an open override', `${RLI}${RLO}a${PDI}b`, `${FSI}${RLI}${RLO}a${PDI}b${PDI}`],
  ])('%s', (_, text, shown) => {
    expect(isolateText(text)).toBe(shown);
  });
});
