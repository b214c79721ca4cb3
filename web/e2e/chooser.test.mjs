// The person chooser in the navigation bar over a seeded "nimbrel.dat".
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, pathOf, personRecord, startHarness, waitForTitle } from './harness.mjs';


const today = new Date();
const thisYear = `${today.getFullYear()}-01-01`;
const RECORDS = [
  personRecord('b', 'Bea', '1990-05-15'),
  personRecord('a', 'Client A', '1950-03-01', { timeUnknown: true }),
  personRecord('e', 'Launch', thisYear, { sex: 'event', timeUnknown: true }),
];

const seed = (settings) => ({
  stores: { 'nimbrel.dat': { birth_data_records: RECORDS, ...(settings ? { birth_data_settings: settings } : {}) } },
});
const chooser = (page) => page.locator('nav[aria-label="Main navigation"] select[aria-label="Person or event"]');
const labels = (select) => select.evaluate((el) => [...el.options].map((o) => o.textContent.trim()));
const age = (date) => {
  const [y, m, d] = date.split('-').map(Number);
  const n = today.getFullYear() - y;
  return today.getMonth() + 1 < m || (today.getMonth() + 1 === m && today.getDate() < d) ? n - 1 : n;
};

describe('person chooser', () => {
  let h;
  before(async () => (h = await startHarness()));
  after(() => h?.close());

  it('lists the records oldest first with age, event and unknown-time marks', async () => {
    const page = await h.openPage('/', seed());
    await eventually(async () => (await labels(chooser(page))).length === 6);
    assert.deepEqual(await labels(chooser(page)), [
      'Person (or Event)',
      'Enter Birth Data',
      'Edit Birth Data',
      `Client A (${age('1950-03-01')}) [Time Unknown]`,
      `Bea (${age('1990-05-15')})`,
      // Born this year: age 0 is not shown.
      'Launch [Event] [Time Unknown]',
    ]);
    await page.context().close();
  });

  it('opens the personality view on a pick and keeps the choice for the next start', async () => {
    const page = await h.openPage('/', seed());
    await eventually(async () => (await labels(chooser(page))).length === 6);
    await chooser(page).selectOption('b');
    await waitForTitle(page, 'Personality | Nimbrel');
    const saved = await eventually(async () => {
      const saves = await fakeCalls(page, 'plugin:store|set');
      return saves.some((c) => c.args.key === 'birth_data_settings' && c.args.value.selectedBirthDataId === 'b');
    });
    assert.ok(saved, 'the selection was saved in "nimbrel.dat"');
    await page.context().close();
  });

  it('shows a restored selection and keeps it when leading to the entry pages', async () => {
    const page = await h.openPage('/', seed({ sortPreference: 'name_asc', selectedBirthDataId: 'a' }));
    assert.ok(await eventually(async () => (await chooser(page).inputValue()) === 'a'), 'the restored person is shown');
    assert.deepEqual((await labels(chooser(page))).slice(3, 6).map((l) => l.split(' ')[0]), ['Bea', 'Client', 'Launch']);
    await chooser(page).selectOption({ label: 'Edit Birth Data' });
    assert.ok(await eventually(async () => pathOf(page) === '/edit-birth-data'), 'the chooser led to the management page');
    assert.equal(await chooser(page).inputValue(), 'a');
    await page.context().close();
  });

  it('holds ten thousand people, each one listed once and the last one chosen like the first', async () => {
    const many = Array.from({ length: 10_000 }, (_, i) =>
      personRecord(`p${i}`, `Person ${String(i).padStart(5, '0')}`, `${1950 + (i % 60)}-06-01`),
    );
    const page = await h.openPage('/', { stores: { 'nimbrel.dat': { birth_data_records: many } } });
    const select = chooser(page);
    assert.ok(await eventually(async () => (await select.locator('option').count()) === 10_003, 30_000), 'every person listed');
    await eventually(async () => !(await select.isDisabled()));
    const ids = await select.evaluate((el) => [...el.options].slice(3).map((o) => o.value));
    assert.equal(new Set(ids).size, 10_000);
    // Oldest first: the youngest, born in 2009, come last.
    const lastId = ids[ids.length - 1];
    assert.match(await select.locator(`option[value="${lastId}"]`).textContent(), /^Person \d{5} \(\d+\)$/);
    assert.equal(Number(lastId.slice(1)) % 60, 59);
    await select.selectOption(lastId);
    await waitForTitle(page, 'Personality | Nimbrel');
    assert.equal(await select.inputValue(), lastId);
    assert.deepEqual(page.errors ?? [], []);
    await page.context().close();
  });

  it('offers only the entry pages and the empty message without records', async () => {
    const page = await h.openPage('/');
    await eventually(async () => (await labels(chooser(page))).includes('No Stored Birth Data'));
    assert.deepEqual(await labels(chooser(page)), [
      'Person (or Event)',
      'Enter Birth Data',
      'Edit Birth Data',
      'No Stored Birth Data',
    ]);
    await page.context().close();
  });
});
