// Prints, as JSON, the first names (by sex where the locale splits them)
// and the family names of every locale of the installed faker package.
import { allLocales } from '@faker-js/faker';

function flat(value) {
  if (!value) return {};
  if (Array.isArray(value)) return { generic: value };
  return value;
}

const out = {};
for (const locale of Object.keys(allLocales).sort()) {
  const person = allLocales[locale].person;
  if (!person) continue;
  out[locale] = { first: flat(person.first_name), last: flat(person.last_name) };
}
process.stdout.write(JSON.stringify(out));
