// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { getAllBirthData, selectedBirthDataId } from '$lib/features/birth-data/stores/birthDataStore';
import { settingsStore } from '$lib/features/settings/stores/settingsStore';
import { PERSONALITY_DATA_DESCRIPTION, PERSONALITY_FULL_REPORT_PROMPT } from '$lib/features/ai-interaction/constants';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import PersonalityPage from './PersonalityPage.svelte';

const person = (id: string, name: string, timeUnknown = false) => ({
  id, name, sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: 'Europe/London',
  utc_date: '1990-07-04', utc_time: '13:30', created_at: 'c', updated_at: 'u',
});

function shell(answer: (args: Record<string, unknown>) => unknown) {
  const fake = installFakeShell({
    files: {
      'nimbrel.dat': { birth_data_records: [person('a', 'Ann'), person('b', 'Bob'), person('n', 'Noor', true)] },
      'settings.json': {},
    },
    commands: { calculate_personality_view: answer },
  });
  const runs = () => fake.calls('calculate_personality_view') as { birthData: { name: string }; options: { include_minor_objects: boolean } }[];
  return { runs };
}

beforeEach(async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  selectedBirthDataId.set(null);
  copyableContent.set('');
  viewDataContent.set('');
  fullReportPrompt.set('');
  vi.restoreAllMocks();
});

describe('PersonalityPage', () => {
  it('asks for a person, then shows and publishes the report of the one selected', async () => {
    const { runs } = shell(({ birthData }) => `Natal Chart for ${(birthData as { name: string }).name}`);
    await getAllBirthData();
    render(PersonalityPage);
    expect(screen.getByText('No Data')).toBeTruthy();
    expect(runs()).toHaveLength(0);

    selectedBirthDataId.set('a');
    await screen.findByText('Natal Chart for Ann');
    expect(runs()).toHaveLength(1);
    expect(runs()[0].options.include_minor_objects).toBe(false);
    expect(get(copyableContent)).toBe(
      '```\nNatal Chart for Ann\n\n' + PERSONALITY_DATA_DESCRIPTION + '\n\n' + PERSONALITY_FULL_REPORT_PROMPT + '\n```',
    );
    expect(get(viewDataContent)).toBe('```\nNatal Chart for Ann\n\n' + PERSONALITY_DATA_DESCRIPTION + '\n```');
    expect(get(fullReportPrompt)).toBe(PERSONALITY_FULL_REPORT_PROMPT);

    selectedBirthDataId.set('b');
    await screen.findByText('Natal Chart for Bob');
    expect(runs()).toHaveLength(2);

    selectedBirthDataId.set(null);
    await screen.findByText('No Data');
    expect([get(copyableContent), get(viewDataContent), get(fullReportPrompt)]).toEqual(['', '', '']);
  });

  // A noon chart stands in for an unknown time: it has no angles and no
  // houses, so the texts handed to the AI neither ask for nor claim them.
  it.each([
    { who: 'Ann', id: 'a', unknown: false },
    { who: 'Noor', id: 'n', unknown: true },
  ])('asks the AI only for what the chart of $who has (time unknown: $unknown)', async ({ who, id, unknown }) => {
    shell(({ birthData }) => `Natal Chart for ${(birthData as { name: string }).name}`);
    await getAllBirthData();
    selectedBirthDataId.set(id);
    render(PersonalityPage);
    await screen.findByText(`Natal Chart for ${who}`);
    const prompt = get(fullReportPrompt);
    const data = get(viewDataContent);
    for (const text of ['Ascendant as the "Big Three"', 'House emphasis']) expect(prompt.includes(text)).toBe(!unknown);
    expect(data.includes('house cusps;')).toBe(!unknown);
    expect(prompt.includes('The birth time is unknown, so the chart has no Ascendant and no houses')).toBe(unknown);
    expect(get(copyableContent).endsWith(prompt + '\n```')).toBe(true);
  });

  it('reloads once when the minor-objects setting changes', async () => {
    const { runs } = shell(({ options }) => `minor ${(options as { include_minor_objects: boolean }).include_minor_objects}`);
    await getAllBirthData();
    selectedBirthDataId.set('a');
    render(PersonalityPage);
    await screen.findByText('minor false');
    await settingsStore.setSetting('display.showMinorObjects', true);
    await screen.findByText('minor true');
    expect(runs().map((r) => r.options.include_minor_objects)).toEqual([false, true]);
    await settingsStore.setSetting('display.showMinorObjects', false);
  });

  it('shows a failure with Retry and empties the shared stores', async () => {
    let fail = true;
    const { runs } = shell(() => {
      if (fail) throw 'Calculation timed out. Please try again.';
      return 'Natal Chart for Ann';
    });
    await getAllBirthData();
    copyableContent.set('stale report');
    selectedBirthDataId.set('a');
    render(PersonalityPage);
    await screen.findByText('Unable to Generate Chart');
    expect(get(copyableContent)).toBe('');
    expect(console.error).toHaveBeenCalledWith('Error loading natal chart:', expect.anything());

    fail = false;
    await fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('Natal Chart for Ann');
    expect(runs()).toHaveLength(2);
  });

  // A damaged or missing bundled file is no passing fault: the page names the
  // mend (reinstalling) instead of asking to try again.
  it.each([
    ['The ephemeris file sepl_18.se1 is damaged. Please reinstall the application to repair it.'],
    ['Ephemeris data files not found. Please reinstall the application.'],
  ])('says what to do when the installation is damaged: %s', async (sentence) => {
    shell(() => {
      throw sentence;
    });
    await getAllBirthData();
    selectedBirthDataId.set('a');
    render(PersonalityPage);
    await screen.findByText(sentence);
    expect(screen.queryByText(/There was an issue generating/)).toBeNull();
  });
});
