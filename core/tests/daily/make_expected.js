#!/usr/bin/env node
// Writes moment_expected.txt: what Moment.js prints for a grid of moments, in English, as the
// reference for the date formatter's tests. Needs Moment.js (Debian: node-moment).
//
//   node core/tests/daily/make_expected.js > core/tests/daily/moment_expected.txt
//
// The first line is "*", a tab and the list of every token joined by "~". Each further line:
// year month day weekday hour minute second utcOffsetMinutes, a tab, the format ("*" for that
// list), a tab, Moment's output. Only formats that mean the same in both token languages are listed:
// Moment knows more tokens ("YYYYY", "hmm", "N", "zz"...) and prints "Y" zero-filled below 1000.
'use strict';

let moment;
try {
  moment = require('moment');
} catch (e) {
  moment = require('/usr/share/nodejs/moment');
}
moment.locale('en');

// Every token, separated by "~" so that the test can compare them one by one ("|" will not do:
// Moment reads "w|" as one token).
const TOKENS = [
  'LLLL', 'llll', 'YYYY', 'gggg', 'GGGG', 'MMMM', 'DDDD', 'dddd', 'DDDo', 'LTS', 'LLL', 'lll',
  'MMM', 'DDD', 'ddd', 'SSS', 'LT', 'LL', 'll', 'YY', 'gg', 'GG', 'MM', 'Mo', 'Qo', 'DD', 'Do',
  'dd', 'do', 'ww', 'wo', 'WW', 'Wo', 'HH', 'hh', 'kk', 'mm', 'ss', 'SS', 'L', 'l', 'Y', 'M', 'Q',
  'D', 'd', 'e', 'E', 'w', 'W', 'H', 'h', 'k', 'm', 's', 'S', 'A', 'a', 'X', 'x', 'ZZ', 'Z',
];
const ALL_TOKENS = TOKENS.join('~');

// Whole formats: literals, escapes and tokens side by side.
const FORMATS = [
  'YYYY-MM-DD',
  'dddd, MMMM Do YYYY, h:mm:ss a',
  'GGGG-[W]WW-E',
  'gggg-[w]ww-e',
  '[Week] W [of] GGGG, DDDo [day]',
  'YYYY-MM-DDTHH:mm:ssZ',
  '[a]b]c',
  '[a][b]',
  '[[x]',
  'YYYY\\',
  '\\YYYY-MM',
  '\\[YYYY]',
  '\\q\\Y\\x',
  '[Today is] dddd',
  'LT|LTS|L|LL|LLL|LLLL|l|ll|lll|llll',
  'LLLLL',
  'Do MMMM, MMMMD',
  'Qo [quarter], wo [week], Wo ISO',
];

const YEARS = [1000, 1899, 1900, 1970, 2000, 2009, 2010, 2015, 2020, 2021, 2024, 2027, 2100, 9999];
const HOURS = [0, 1, 11, 12, 13, 23];
const MINUTES = [0, 5, 59];
const SECONDS = [0, 9, 59];
const OFFSETS = [0, 60, -330, 345, -720, 840, -60, 75];  // Moment reads |offset| < 16 as hours

// Dates around each new year, where week numbers change years, and a few others.
function dates() {
  const out = [];
  for (const y of YEARS) {
    for (let d = 1; d <= 7; d++) out.push([y, 1, d]);
    for (let d = 25; d <= 31; d++) out.push([y, 12, d]);
    out.push([y, 2, 28], [y, 3, 1], [y, 7, 1]);
  }
  return out;
}

// The moment whose local fields are exactly these at this UTC offset.
function at(y, m, d, hour, minute, second, offset) {
  const utc = moment.utc([y, m - 1, d, hour, minute, second]);
  return utc.subtract(offset, 'minutes').utcOffset(offset);
}

const lines = [`*\t${ALL_TOKENS}`];
dates().forEach(([y, m, d], i) => {
  const hour = HOURS[i % HOURS.length];
  const minute = MINUTES[i % MINUTES.length];
  const second = SECONDS[(i >> 1) % SECONDS.length];
  const offset = OFFSETS[i % OFFSETS.length];
  const mo = at(y, m, d, hour, minute, second, offset);
  if (mo.year() !== y || mo.month() !== m - 1 || mo.date() !== d || mo.hours() !== hour)
    throw new Error(`local fields do not round-trip for ${y}-${m}-${d}`);
  const fields = [y, m, d, mo.day(), hour, minute, second, offset].join(' ');
  lines.push(`${fields}\t*\t${mo.format(ALL_TOKENS)}`);
  if (i % 7 === 0) for (const f of FORMATS) lines.push(`${fields}\t${f}\t${mo.format(f)}`);
});
process.stdout.write(lines.join('\n') + '\n');
