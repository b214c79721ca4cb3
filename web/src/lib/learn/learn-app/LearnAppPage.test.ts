// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { cleanup, render, screen, waitFor } from '@testing-library/svelte';
import { resetAppVersion } from '$lib/platform/app';
import { installFakeShell } from '$lib/platform/testing/fakeShell';
import { copyableContent } from '$lib/shared/stores/copyStore';
import { fullReportPrompt, viewDataContent } from '$lib/shared/stores/promptStore';
import LearnAstrologyPage from '../learn-astrology/LearnAstrologyPage.svelte';
import { learnAstrologyContent } from '../learn-astrology/learnAstrologyContent';
import LearnAppPage from './LearnAppPage.svelte';
import { learnAppContent } from './learnAppContent';

afterEach(() => {
  cleanup();
  resetAppVersion();
});

describe.each([
  ['LearnAppPage', LearnAppPage, learnAppContent, 'Nimbrel UI Guide — current as of v3.1.4'],
  ['LearnAstrologyPage', LearnAstrologyPage, learnAstrologyContent, 'Astrology Learning Roadmap — current as of v3.1.x'],
])('%s', (_, Page, content, title) => {
  it('shows and publishes the text of the running version, and empties the shared texts when left', async () => {
    installFakeShell({ commands: { 'plugin:app|version': '3.1.4' } });
    fullReportPrompt.set('a stale prompt');
    const { container } = render(Page);
    await screen.findByText((t) => t.startsWith(title));
    const text = content('3.1.4');
    expect(container.querySelector('.copyable-content')?.textContent).toBe(text);
    expect([get(copyableContent), get(viewDataContent), get(fullReportPrompt)]).toEqual([text, text, '']);

    cleanup();
    expect([get(copyableContent), get(viewDataContent), get(fullReportPrompt)]).toEqual(['', '', '']);
  });

  it('falls back to the built version when the shell cannot say', async () => {
    installFakeShell({ fail: { 'plugin:app|version': 'no such command' } });
    render(Page);
    await waitFor(() => expect(get(viewDataContent)).toBe(content('0.9.1')));
  });
});
