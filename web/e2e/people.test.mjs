// The people pages: the entry form (validation, place lookup and pick list,
// saving into "nimbrel.dat") and the management table (sorting, favourites,
// deletion, the edit dialog and the legacy-zone flag).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { eventually, fakeCalls, personRecord, startHarness, waitForTitle } from './harness.mjs';

const STORE = 'nimbrel.dat';
const today = new Date();

const place = (fields) => ({
  region: null,
  utc_offset_seconds: 0,
  is_dst: false,
  local_date: '1990-07-04',
  local_time: '14:30:00',
  geoname_id: 1,
  ...fields,
});

const SPRINGFIELD_IL = place({
  display_name: 'Springfield, Illinois, US',
  city: 'Springfield',
  region: 'Illinois',
  country_code: 'US',
  latitude: 39.80172,
  longitude: -89.64371,
  timezone_id: 'America/Chicago',
  utc_offset_seconds: -18000,
  is_dst: true,
  timezone_abbr: 'CDT',
  utc_date: '1990-07-04',
  utc_time: '19:30:00',
  geoname_id: 4250542,
});
const SPRINGFIELD_MO = place({
  display_name: 'Springfield, Missouri, US',
  city: 'Springfield',
  region: 'Missouri',
  country_code: 'US',
  latitude: 37.21533,
  longitude: -93.29824,
  timezone_id: 'America/Chicago',
  utc_offset_seconds: -18000,
  is_dst: true,
  timezone_abbr: 'CDT',
  utc_date: '1990-07-04',
  utc_time: '19:30:00',
  geoname_id: 4409896,
});
const PARIS = place({
  display_name: 'Paris, Île-de-France, FR',
  city: 'Paris',
  region: 'Île-de-France',
  country_code: 'FR',
  latitude: 48.85341,
  longitude: 2.3488,
  timezone_id: 'Europe/Paris',
  utc_offset_seconds: 7200,
  is_dst: true,
  timezone_abbr: 'CEST',
  utc_date: '1990-07-04',
  utc_time: '12:30:00',
  geoname_id: 2988507,
});
const PARIS_WARNING = 'Local time checked against the zone history of Europe/Paris';

const resolving = (answer) => ({
  commands: { resolve_birth_location: { result: null, candidates: null, warnings: [], error: null, ...answer } },
});

// ---- the entry form ----

const field = {
  name: (p) => p.getByLabel('Name *'),
  sex: (p) => p.getByLabel('Gender/Type *'),
  year: (p) => p.getByLabel('Year'),
  month: (p) => p.getByLabel('Month'),
  day: (p) => p.getByLabel('Day'),
  hour: (p) => p.getByLabel('Hour', { exact: true }),
  minute: (p) => p.getByLabel('Minute', { exact: true }),
  amPm: (p) => p.getByLabel('AM/PM'),
  city: (p) => p.getByLabel('City *'),
  country: (p) => p.getByLabel('Country Code'),
  favorite: (p) => p.getByLabel('Favorite', { exact: true }),
};
const button = (p, name) => p.getByRole('button', { name, exact: true });
const texts = async (locator) => (await locator.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
const fieldErrors = (p) => texts(p.locator('.error-text'));

async function openEntry(seed) {
  const page = await h.openPage('/enter-birth-data', seed);
  await waitForTitle(page, 'Enter Birth Data | Nimbrel');
  return page;
}

async function typeDate(page, date) {
  const [y, m, d] = date.split('-');
  await field.year(page).fill(y);
  await field.month(page).fill(m);
  await field.day(page).fill(d);
  await field.day(page).blur();
}

/** Fills a whole valid person born at 2:30 PM on 1990-07-04 in `city`, `country`. */
async function fillPerson(page, name, city, country) {
  await field.name(page).fill(name);
  await field.sex(page).selectOption('male');
  await typeDate(page, '1990-07-04');
  await field.hour(page).selectOption('2');
  await field.minute(page).selectOption('30');
  await field.amPm(page).selectOption('PM');
  await field.city(page).fill(city);
  await field.country(page).fill(country);
  await field.country(page).blur();
}

const placePanel = (p) => p.getByRole('region', { name: 'Place and Time' });
const panelRows = async (p) =>
  placePanel(p).locator('dl > div').evaluateAll((rows) =>
    rows.map((r) => [
      r.querySelector('dt').textContent.trim(),
      // Piece by piece, so the DST badge reads as a word of its own.
      [...r.querySelector('dd').childNodes]
        .map((n) => n.textContent.replace(/\s+/g, ' ').trim())
        .filter(Boolean)
        .join(' '),
    ]),
  );
const storedRecords = (p) => p.evaluate((f) => window.__fakeStores()[f]?.birth_data_records ?? [], STORE);

const futureYear = String(today.getFullYear() + 1);

let h;

before(async () => (h = await startHarness()));
after(() => h?.close());

describe('birth data entry form', () => {
  const CASES = [
    ['a blank name', (p) => field.name(p).fill('   ').then(() => field.name(p).blur()), 'Name', 'Name is required'],
    [
      'a name of 101 characters',
      (p) => field.name(p).fill('n'.repeat(101)).then(() => field.name(p).blur()),
      'Name',
      'Name must be 100 characters or less',
    ],
    ['a date next year', (p) => typeDate(p, `${futureYear}-01-01`), 'Date', 'Date cannot be in the future'],
    [
      'an hour without a minute',
      async (p) => {
        // Choosing from a list does not move the focus; leaving the field needs it there.
        await field.hour(p).focus();
        await field.hour(p).selectOption('3');
        await field.hour(p).blur();
      },
      'Time',
      'Time is required (or check "Time Unknown")',
    ],
    ['a blank city', (p) => field.city(p).fill('  ').then(() => field.city(p).blur()), 'City', 'City is required'],
    [
      'a city of 101 characters',
      (p) => field.city(p).fill('c'.repeat(101)).then(() => field.city(p).blur()),
      'City',
      'City name must be 100 characters or less',
    ],
  ];

  // One tab for the whole table. A half-typed entry outlives a reload, as
  // it outlives a closed window: each case empties its file first, for an
  // empty form.
  let tab;
  before(async () => (tab = await openEntry()));
  after(() => tab?.context().close());
  const freshForm = async () => {
    // The last case's entry is saved a moment after its last key, and once
    // more when the field it ends in is left.
    await tab.evaluate(() => document.activeElement?.blur());
    await tab.waitForTimeout(200);
    await tab.evaluate(async () => {
      const shell = window.__NIMBREL__;
      const rid = await shell.invoke('plugin:store|load', { path: 'entry_draft.json' });
      await shell.invoke('plugin:store|delete', { rid, key: 'entry' });
      await shell.invoke('plugin:store|save', { rid });
    });
    await tab.reload();
  };

  for (const [what, enter, label, message] of CASES) {
    it(`shows "${message}" under the field and in the summary after leaving ${what}`, async () => {
      await freshForm();
      await field.name(tab).waitFor();
      await enter(tab);
      assert.deepEqual(await fieldErrors(tab), [message]);
      const summary = tab.getByRole('alert').filter({ hasText: 'Please fix the following issues:' });
      assert.ok((await texts(summary.locator('li'))).includes(`${label}: ${message}`));
    });
  }

  // Typed key by key, as a user does: the focus moves on by itself.
  const IMPOSSIBLE = [
    ['1990', '02', '31', 'February 1990 has 28 days'],
    ['2024', '02', '30', 'February 2024 has 29 days'],
    ['2023', '04', '31', 'April 2023 has 30 days'],
    ['2023', '13', '05', 'Month must be between 1 and 12'],
  ];
  for (const [y, m, d, message] of IMPOSSIBLE) {
    it(`refuses ${y} / ${m} / ${d} with "${message}" and keeps every digit typed`, async () => {
      await freshForm();
      await field.year(tab).click();
      await tab.keyboard.type(y + m + d, { delay: 10 });
      const typed = async () => [await field.year(tab).inputValue(), await field.month(tab).inputValue(), await field.day(tab).inputValue()];
      assert.deepEqual(await typed(), [y, m, d]);
      // Said at once, before the field is left.
      assert.deepEqual(await fieldErrors(tab), [message]);
      await tab.keyboard.press('Tab');
      assert.deepEqual(await typed(), [y, m, d]);
      assert.deepEqual(await fieldErrors(tab), [message]);
      assert.equal(await tab.getByText(/You typed:/).count(), 0);
      const summary = tab.getByRole('alert').filter({ hasText: 'Please fix the following issues:' });
      assert.ok((await texts(summary.locator('li'))).includes(`Date: ${message}`));
    });
  }

  it('accepts today, says nothing of a field before it is left and lists every broken rule once all are left', async () => {
    const page = await openEntry();
    try {
      await field.name(page).fill('Ann');
      assert.deepEqual(await fieldErrors(page), [], 'nothing was left yet');
      const pad = (n) => String(n).padStart(2, '0');
      await typeDate(page, `${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}`);
      assert.deepEqual(await fieldErrors(page), [], "today's date is not in the future");
      // The fields ahead are not reached yet: no summary speaks of them.
      assert.equal(await page.getByText('Please fix the following issues:').count(), 0);
      for (const f of [field.sex, field.hour, field.city, field.country]) {
        await f(page).focus();
        await f(page).blur();
      }
      assert.deepEqual(await texts(page.locator('.summary li')), [
        'Sex: Gender/Type is required',
        'Time: Time is required (or check "Time Unknown")',
        'City: City is required',
        'Country code: Country code is required',
      ]);
    } finally {
      await page.context().close();
    }
  });

  it('offers the candidates of an ambiguous place, fills the form from the pick and saves it', async () => {
    const page = await openEntry(resolving({ candidates: [SPRINGFIELD_IL, SPRINGFIELD_MO] }));
    try {
      await fillPerson(page, '  Abe  ', 'springfield', 'us');
      await button(page, 'Lookup Location').click();
      const list = page.locator('.pick-list');
      await list.getByRole('heading', { name: 'Multiple Locations Found' }).waitFor();
      assert.deepEqual(await texts(list.locator('button.candidate')), [
        "Springfield, Illinois, US 39°48'N 89°39'W Timezone: America/Chicago (CDT)",
        "Springfield, Missouri, US 37°13'N 93°18'W Timezone: America/Chicago (CDT)",
      ]);
      const [call] = await fakeCalls(page, 'resolve_birth_location');
      assert.deepEqual(call.args, { city: 'springfield', country: 'US', localDate: '1990-07-04', localTime: '14:30' });
      assert.equal(await button(page, 'Save Birth Data').isDisabled(), true, 'nothing is accepted yet');

      await list.locator('button.candidate').first().click();
      await placePanel(page).waitFor();
      assert.equal(await list.count(), 0, 'the pick list is gone');
      assert.equal(await field.city(page).inputValue(), 'Springfield');
      assert.deepEqual(await panelRows(page), [
        ['Location:', 'Springfield, Illinois, US'],
        ['Coordinates:', "39°48'N 89°39'W"],
        ['Local Time:', 'Jul 4, 1990, 2:30 PM'],
        ['Timezone:', 'America/Chicago (CDT) DST'],
        ['UT:', 'Jul 4, 1990 at 19:30:00'],
      ]);
      assert.equal(await placePanel(page).locator('dd .badge').textContent(), 'DST');
      assert.match(await page.locator('.status.ok').textContent(), /Form is valid!/);

      await button(page, 'Save Birth Data').click();
      await page.getByRole('heading', { name: "Abe's birth data saved!" }).waitFor();
      const records = await storedRecords(page);
      assert.equal(records.length, 1);
      const { id, created_at, updated_at, ...saved } = records[0];
      assert.ok(id && created_at && updated_at, 'the store stamps the record');
      assert.deepEqual(
        {
          name: saved.name,
          sex: saved.sex,
          date: saved.date,
          time: saved.time,
          timeUnknown: saved.timeUnknown,
          city: saved.city,
          country: saved.country,
          latitude: saved.latitude,
          longitude: saved.longitude,
          timezone: saved.timezone,
          utc_date: saved.utc_date,
          utc_time: saved.utc_time,
          favorite: saved.favorite,
        },
        {
          name: 'Abe',
          sex: 'male',
          date: '1990-07-04',
          time: '14:30',
          timeUnknown: false,
          city: 'Springfield',
          country: 'US',
          latitude: 39.80172,
          longitude: -89.64371,
          timezone: 'America/Chicago',
          utc_date: '1990-07-04',
          utc_time: '19:30:00',
          favorite: false,
        },
      );
      assert.ok((await fakeCalls(page, 'plugin:store|save')).some((c) => c.args.rid === STORE), 'the file was saved');
      assert.deepEqual(await texts(page.locator('.success-panel .card button')), [
        'View Personality Insights',
        'See Daily Planner',
        'Enter Another Person for Relationship Insights',
      ]);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('shows a single place at once with its warning, and forgets it when the city changes', async () => {
    const page = await openEntry(resolving({ result: PARIS, warnings: [PARIS_WARNING] }));
    try {
      await fillPerson(page, 'Zoé', 'Paris', 'FR');
      await button(page, 'Lookup Location').click();
      await placePanel(page).waitFor();
      assert.deepEqual((await panelRows(page)).slice(0, 2), [
        ['Location:', 'Paris, Île-de-France, FR'],
        ['Coordinates:', "48°51'N 2°21'E"],
      ]);
      assert.deepEqual(await texts(placePanel(page).locator('.warning')), [PARIS_WARNING]);
      assert.equal(await button(page, 'Save Birth Data').isEnabled(), true);

      await field.city(page).fill('Pariss');
      await placePanel(page).waitFor({ state: 'hidden' });
      assert.equal(await button(page, 'Save Birth Data').isDisabled(), true);
      assert.match(await page.locator('.status.pending').textContent(), /Location validation required\./);
    } finally {
      await page.context().close();
    }
  });
});

// ---- the management page ----


const RECORDS = [
  personRecord('bea', 'Bea', '1990-05-15'),
  // Carl keeps the place and UTC moment his lookup gave; Bea's record has no UTC moment.
  personRecord('carl', 'Carl', '1950-03-01', {
    sex: 'male',
    city: 'Chicago',
    latitude: 41.85003,
    longitude: -87.65005,
    timezone: 'America/Chicago',
    display_timezone: 'America/Chicago',
    utc_date: '1950-03-01',
    utc_time: '20:30:00',
  }),
  personRecord('dee', 'Dee', '1970-11-20', { sex: 'event', timezone: 'DT Zone 5', city: 'Dayton' }),
];

const age = (date) => {
  const [y, m, d] = date.split('-').map(Number);
  const n = today.getFullYear() - y;
  return today.getMonth() + 1 < m || (today.getMonth() + 1 === m && today.getDate() < d) ? n - 1 : n;
};

// The fake answers a command with one fixed value; the zone check must tell
// the engine-style zone from the others, so it answers from the argument.
const LEGACY_CHECK = `(() => {
  const inner = window.__NIMBREL__.invoke;
  window.__NIMBREL__.invoke = (command, args = {}) =>
    inner(command, args).then((v) => (command === 'is_legacy_timezone_format' ? args.timezone === 'DT Zone 5' : v));
})();`;

async function openManagement(commands = {}) {
  const page = await h.openPage('about:blank', {
    stores: { [STORE]: { birth_data_records: RECORDS } },
    // The load cannot convert the engine-style zone, so the record keeps it.
    commands: { convert_legacy_timezone: null, ...commands },
  });
  await page.context().addInitScript({ content: LEGACY_CHECK });
  await page.goto('/edit-birth-data');
  await waitForTitle(page, 'Manage Birth Data | Nimbrel');
  await page.locator('tbody tr').nth(2).waitFor();
  return page;
}

const rows = (p) =>
  p.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.innerText.replace(/\s+/g, ' ').trim())));
const row = (p, name) => p.locator('tbody tr').filter({ has: p.locator(`span[title="${name}"]`) });

describe('birth data management page', () => {
  it('lists the records oldest first, flags the legacy zone, stores a favourite and deletes a record', async () => {
    const page = await openManagement();
    try {
      assert.deepEqual(await texts(page.locator('thead th')), [
        'Name',
        'Favorite',
        'Type',
        'Date',
        'Age',
        'Location',
        'Actions',
      ]);
      assert.deepEqual(await rows(page), [
        ['Carl', '', 'male', 'Mar 1, 1950', `${age('1950-03-01')} years`, 'Chicago, US', 'Edit Delete'],
        [
          'Dee Timezone Update Needed',
          '',
          'event',
          'Nov 20, 1970',
          `${age('1970-11-20')} years`,
          'Dayton, US Legacy timezone: DT Zone 5',
          'Edit Update Delete',
        ],
        ['Bea', '', 'female', 'May 15, 1990', `${age('1990-05-15')} years`, 'Boston, US', 'Edit Delete'],
      ]);
      const alert = page.getByRole('alert').filter({ hasText: 'Timezone Updates Available' });
      assert.match(
        await alert.innerText(),
        /1 record has legacy timezone format that can be updated to use the new IANA timezone database for improved accuracy\./,
      );
      assert.equal(await page.locator('p.summary').textContent(), 'Showing 3 records');

      await button(page, 'Name (Z-A)').click();
      assert.deepEqual((await rows(page)).map((r) => r[0].split(' ')[0]), ['Dee', 'Carl', 'Bea']);

      await page.getByLabel('Favorite Bea').check();
      const favourite = await eventually(async () => (await storedRecords(page)).find((r) => r.id === 'bea')?.favorite === true);
      assert.ok(favourite, 'the favourite mark was stored');
      const bea = (await storedRecords(page)).find((r) => r.id === 'bea');
      assert.equal(bea.city, 'Boston', 'the rest of the record is kept');

      await row(page, 'Carl').getByRole('button', { name: 'Delete' }).click();
      const dialog = page.getByRole('dialog', { name: 'Delete birth data' });
      assert.deepEqual(await texts(dialog.locator('p')), [
        'Are you sure you want to delete this birth data record?',
        'Carl',
        'Mar 1, 1950 • Chicago, US',
      ]);
      await dialog.getByRole('button', { name: 'Yes, Delete' }).click();
      await dialog.waitFor({ state: 'hidden' });
      const banner = page.getByRole('status').filter({ hasText: 'Success!' });
      assert.equal((await banner.textContent()).replace(/\u00a0/g, ' '), 'Success! Birth data record has been deleted.');
      assert.deepEqual((await storedRecords(page)).map((r) => r.id).sort(), ['bea', 'dee']);
      assert.equal(await page.locator('p.summary').textContent(), 'Showing 2 records');
    } finally {
      await page.context().close();
    }
  });

  it('opens the edit dialog filled with the record, and keeps updating off until a lookup for a record without its UTC moment', async () => {
    const page = await openManagement();
    try {
      await row(page, 'Bea').getByRole('button', { name: 'Edit' }).click();
      const dialog = page.getByRole('dialog', { name: 'Edit birth data' });
      await dialog.waitFor();
      const values = {};
      for (const key of ['name', 'sex', 'year', 'month', 'day', 'hour', 'minute', 'amPm', 'city', 'country']) {
        values[key] = await field[key](dialog).inputValue();
      }
      assert.deepEqual(values, {
        name: 'Bea',
        sex: 'female',
        year: '1990',
        month: '05',
        day: '15',
        hour: '2',
        minute: '30',
        amPm: 'PM',
        city: 'Boston',
        country: 'US',
      });
      assert.equal(await button(dialog, 'Update Birth Data').isDisabled(), true);
      await button(dialog, 'Cancel').click();
      await dialog.waitFor({ state: 'hidden' });
      assert.deepEqual(
        (await storedRecords(page)).map((r) => r.name),
        ['Bea', 'Carl', 'Dee'],
        'cancelling stores nothing',
      );
    } finally {
      await page.context().close();
    }
  });

  it("saves a ticked Favorite, a new name or a new time with the record's own place, and asks for a lookup only when the place changes", async () => {
    // Carl's place asked again for 3:30 PM: the same Chicago, an hour later in UTC.
    const CHICAGO_AT_3 = place({
      display_name: 'Chicago, Illinois, US', city: 'Chicago', region: 'Illinois', country_code: 'US',
      latitude: 41.85003, longitude: -87.65005, timezone_id: 'America/Chicago', utc_offset_seconds: -21600,
      timezone_abbr: 'CST', local_date: '1950-03-01', local_time: '15:30:00', utc_date: '1950-03-01', utc_time: '21:30:00',
    });
    const page = await openManagement(resolving({ result: CHICAGO_AT_3 }).commands);
    const edit = async (name = 'Carl') => {
      await row(page, name).getByRole('button', { name: 'Edit' }).click();
      const dialog = page.getByRole('dialog', { name: 'Edit birth data' });
      await field.name(dialog).waitFor();
      return dialog;
    };
    const carl = async () => (await storedRecords(page)).find((r) => r.id === 'carl');
    const PLACE = { latitude: 41.85003, longitude: -87.65005, timezone: 'America/Chicago', utc_date: '1950-03-01', utc_time: '20:30:00' };
    const placeOf = (r) => Object.fromEntries(Object.keys(PLACE).map((k) => [k, r[k]]));
    try {
      const LOOKUPS = [
        ['the city', (d) => field.city(d).fill('Chicago Heights')],
        ['the country', (d) => field.country(d).fill('CA').then(() => field.country(d).blur())],
      ];
      for (const [what, change] of LOOKUPS) {
        const dialog = await edit();
        assert.equal(await button(dialog, 'Update Birth Data').isEnabled(), true);
        await change(dialog);
        assert.equal(await button(dialog, 'Update Birth Data').isDisabled(), true, `${what} needs a lookup`);
        assert.match(await dialog.locator('.status.pending').textContent(), /Location validation required\./);
        await button(dialog, 'Cancel').click();
        await dialog.waitFor({ state: 'hidden' });
      }
      const saved = page.getByRole('status').filter({ hasText: 'Success!' });
      const SAVES = [
        ['a ticked Favorite', (d) => field.favorite(d).check(), (r) => r.favorite === true, PLACE],
        ['a new name alone', (d) => field.name(d).fill('Carl Jr'), (r) => r.name === 'Carl Jr', PLACE],
        // A new time keeps the place; its UTC moment is asked again on saving.
        ['a new hour', (d) => field.hour(d).selectOption('3'), (r) => r.time === '15:30', { ...PLACE, utc_time: '21:30:00' }],
      ];
      for (const [what, change, stored, placeAfter] of SAVES) {
        const dialog = await edit((await carl()).name);
        await change(dialog);
        assert.equal(await button(dialog, 'Update Birth Data').isEnabled(), true, `${what} needs no lookup`);
        await button(dialog, 'Update Birth Data').click();
        await dialog.waitFor({ state: 'hidden' });
        assert.ok(await eventually(async () => stored(await carl())), `${what} was stored`);
        assert.deepEqual(placeOf(await carl()), placeAfter, `${what} keeps the place`);
        assert.equal((await saved.textContent()).replace(/\u00a0/g, ' '), 'Success! Birth data has been updated.');
      }
      assert.equal((await carl()).favorite, true, 'the name change kept the favourite');

      const asked = (await fakeCalls(page, 'resolve_birth_location')).map((c) => c.args);
      assert.equal(asked.length, 1, 'only the new time asked the place service');
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('pages ten thousand people, reaches the last page by keyboard and finds anyone by search', async () => {
    const many = Array.from({ length: 10_000 }, (_, i) =>
      personRecord(`p${i}`, i === 9_876 ? 'Quilla Farthest' : `Person ${String(i).padStart(5, '0')}`, `${1950 + (i % 60)}-01-01`),
    );
    const page = await h.openPage('/edit-birth-data', { stores: { [STORE]: { birth_data_records: many } } });
    try {
      await waitForTitle(page, 'Manage Birth Data | Nimbrel');
      await page.getByText('Showing 50 records').waitFor({ timeout: 30_000 });
      assert.equal(await page.locator('tbody tr').count(), 50);
      const last = button(page, 'Last');
      await last.focus();
      await page.keyboard.press('Enter');
      await page.getByText('Rows 9951–10000 of 10000 (page 200 of 200)').waitFor();
      await page.getByRole('searchbox').focus();
      await page.keyboard.type('farthest');
      assert.deepEqual((await rows(page)).map((r) => r[0]), ['Quilla Farthest']);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });
});
