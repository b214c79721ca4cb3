// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { get } from 'svelte/store';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { initializeBirthDataUI, isInitialized, selectedBirthDataId } from '$lib/features/birth-data/stores/birthDataStore';
import { settingsStore } from '$lib/features/settings/stores/settingsStore';
import { RELATIONSHIP_DATA_DESCRIPTION, RELATIONSHIP_FULL_REPORT_PROMPT } from '$lib/features/ai-interaction/constants';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { chatPaneHint, fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import RelationshipPage from './RelationshipPage.svelte';
import { SECOND_PERSON_KEY } from './relationshipService';

const HINT = 'Select a second person from the dropdown in the Data pane to see relationship insights.';

const person = (id: string, name: string, over: Record<string, unknown> = {}) => ({
  id, name, sex: 'female', date: '1990-07-04', time: '14:30', timeUnknown: false, city: 'London', country: 'GB',
  latitude: 51.5, longitude: -0.1167, timezone: 'Europe/London', display_timezone: 'Europe/London',
  utc_date: '1990-07-04', utc_time: '13:30', created_at: 'c', updated_at: 'u', ...over,
});

type Run = { birthData: { name: string }; birthData2: { name: string }; options: { include_minor_objects: boolean } };

async function start(selected: string | null) {
  const fake = installFakeShell({
    files: {
      'nimbrel.dat': {
        birth_data_records: [person('a', 'Ann'), person('b', 'Bob'), person('c', 'Cy', { sex: 'event', timeUnknown: true })],
        birth_data_settings: { selectedBirthDataId: selected },
      },
      'settings.json': {},
    },
    commands: {
      calculate_relationship_chart_view: ({ birthData, birthData2, options }: Record<string, unknown>) =>
        `${(birthData as { name: string }).name} & ${(birthData2 as { name: string }).name} minor ${(options as { include_minor_objects: boolean }).include_minor_objects}`,
      migrate_birth_data_display_timezone: ({ records }: Record<string, unknown>) => ({ migrated_count: 0, records, local_timezone: 'UTC' }),
      is_legacy_timezone_format: () => false,
    },
  });
  await initializeBirthDataUI();
  return { runs: () => fake.calls('calculate_relationship_chart_view') as Run[] };
}

const options = () => [...(screen.getByLabelText('Second person') as HTMLSelectElement).options].map((o) => o.textContent);

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  selectedBirthDataId.set(null);
  isInitialized.set(false);
  for (const store of [copyableContent, viewDataContent, fullReportPrompt, chatPaneHint]) store.set('');
  vi.restoreAllMocks();
});

describe('RelationshipPage', () => {
  it('computes once for a remembered second person and publishes the report', async () => {
    window.localStorage.setItem(SECOND_PERSON_KEY, 'b');
    const { runs } = await start('a');
    render(RelationshipPage);
    await screen.findByText('Ann & Bob minor false');
    expect(runs()).toHaveLength(1);
    expect(options()).toEqual(['Select Person', 'Bob', 'Cy [Event] [Time Unknown]']);
    expect(get(copyableContent)).toBe(
      '```\nAnn & Bob minor false\n\n' + RELATIONSHIP_DATA_DESCRIPTION + '\n\n' + RELATIONSHIP_FULL_REPORT_PROMPT + '\n```',
    );
    expect(get(viewDataContent)).toBe('```\nAnn & Bob minor false\n\n' + RELATIONSHIP_DATA_DESCRIPTION + '\n```');
    expect(get(fullReportPrompt)).toBe(RELATIONSHIP_FULL_REPORT_PROMPT);

    await settingsStore.setSetting('display.showMinorObjects', true);
    await screen.findByText('Ann & Bob minor true');
    expect(runs()).toHaveLength(2);
    await settingsStore.setSetting('display.showMinorObjects', false);
  });

  it.each([
    ['a remembered person who is gone', 'zz'],
    ['a remembered person who is the selected one', 'a'],
  ])('ignores %s and asks for a second person', async (_case, saved) => {
    window.localStorage.setItem(SECOND_PERSON_KEY, saved);
    const { runs } = await start('a');
    render(RelationshipPage);
    await screen.findByText('No Data');
    expect(get(chatPaneHint)).toBe(HINT);
    expect(runs()).toHaveLength(0);
  });

  it('loads on a choice, remembers it, and clears it when the navigation bar picks the same person', async () => {
    const { runs } = await start('a');
    render(RelationshipPage);
    await fireEvent.change(screen.getByLabelText('Second person'), { target: { value: 'c' } });
    await screen.findByText('Ann & Cy minor false');
    expect(window.localStorage.getItem(SECOND_PERSON_KEY)).toBe('c');
    expect(get(chatPaneHint)).toBe('');

    selectedBirthDataId.set('c');
    await screen.findByText('No Data');
    expect(get(chatPaneHint)).toBe(HINT);
    expect(get(viewDataContent)).toBe('');
    expect(runs()).toHaveLength(1);
  });

  it('clears the hint when the page is left', async () => {
    await start('a');
    const { unmount } = render(RelationshipPage);
    await screen.findByText('No Data');
    expect(get(chatPaneHint)).toBe(HINT);
    unmount();
    expect(get(chatPaneHint)).toBe('');
  });
});
