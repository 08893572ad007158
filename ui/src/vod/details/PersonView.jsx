import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../settings/store.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { IMAGE_SIZES, effectiveTmdbKey, metadataServices, tmdbImageUrl } from '../metadata/index.js';
import { imdbBornInUrl, imdbBornOnUrl, openOutside } from './actions.js';
import { ageOf, biographyPieces, creditTitle, creditToItem, creditYear, filmography } from './person.js';
import './details.css';

const ROW_TITLE = {
  knownFor: 'details.person.knownFor', movies: 'details.person.movies', tv: 'details.person.tv', directing: 'details.person.directing',
  writing: 'details.person.writing', producing: 'details.person.producing', other: 'details.person.other',
};
const image = (path, size) => tmdbImageUrl(path, size);

// A stable hue from a text, for the colour of a missing picture.
function hueOf(text) {
  let hash = 0;
  for (const char of String(text)) hash = (hash * 31 + char.codePointAt(0)) % 360;
  return hash;
}
const gradient = (seed) => ({ '--vod-seed-hue': hueOf(seed) });

function CreditCard({ credit, onOpen }) {
  const poster = image(credit.poster_path, 'w342');
  const role = credit.character || credit.job || '';
  return (
    <button type="button" className="vod-person__credit" onClick={() => onOpen(credit)}>
      {poster ? <img src={poster} alt="" loading="lazy" /> : <span className="vod-person__blank" style={gradient(`${credit.media_type}${credit.id}`)} />}
      <strong>{creditTitle(credit)}</strong>
      {role && <span>{role}</span>}
      {creditYear(credit) && <em>{creditYear(credit)}</em>}
    </button>
  );
}

/** A TMDB person's page. `onItem(item)` opens a credit as a catalogue item; `onBack` leaves. */
export default function PersonView({ personId, onBack, onItem, getPerson = metadataServices.getTmdbPerson }) {
  const { t, i18n } = useTranslation('vod');
  const key = useSettingsStore((s) => effectiveTmdbKey(null, s.tmdbApiKey));
  const [answer, setAnswer] = useState({ id: null, person: null });
  useEscapeKey(onBack, { first: true });
  useEffect(() => {
    let current = true;
    Promise.resolve(getPerson(key, personId)).then(
      (person) => current && setAnswer({ id: personId, person: person ?? null }),
      () => current && setAnswer({ id: personId, person: null }),
    );
    return () => {
      current = false;
    };
  }, [getPerson, key, personId]);
  const person = answer.id === personId ? answer.person : undefined;
  const rows = useMemo(() => (person ? filmography(person) : []), [person]);
  const allCredits = useMemo(() => [...(person?.combined_credits?.cast ?? []), ...(person?.combined_credits?.crew ?? [])], [person]);
  const pieces = useMemo(() => biographyPieces(person?.biography, allCredits), [person, allCredits]);
  const open = (credit) => onItem?.(creditToItem(credit, image));

  if (person === undefined) return <div className="vod-details vod-person is-message"><p className="dialog-hint">{t('details.person.loading')}</p></div>;
  if (person === null) {
    return (
      <div className="vod-details vod-person is-message">
        <p>{t('details.person.notFound')}</p>
        <button type="button" className="btn-secondary" onClick={onBack}>← {t('details.person.back')}</button>
      </div>
    );
  }
  const dateText = (value) => new Date(value).toLocaleDateString(i18n.language, { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
  const age = ageOf(person.birthday, person.deathday);
  const known = rows.find((row) => row.key === 'knownFor')?.credits ?? [];
  const backdrop = image(known.find((credit) => credit.backdrop_path)?.backdrop_path, 'original');
  const portrait = image(person.profile_path, IMAGE_SIZES.portrait);
  return (
    <div className="vod-details vod-person" role="dialog" aria-modal="true" aria-label={person.name}>
      {backdrop && <div className="vod-details__backdrop" style={{ backgroundImage: `url("${backdrop}")` }} aria-hidden="true" />}
      <div className="vod-details__shade" aria-hidden="true" />
      <div className="vod-details__scroll">
        <button type="button" className="vod-details__back" onClick={onBack}>← {t('details.person.back')}</button>
        <div className="vod-details__head">
          {portrait ? <img className="vod-details__poster" src={portrait} alt="" />
            : <span className="vod-details__poster vod-person__blank" style={gradient(person.name)} aria-hidden="true" />}
          <div className="vod-details__info">
            {person.known_for_department && <span className="vod-person__department">{person.known_for_department}</span>}
            <h1 className="vod-details__title">{person.name}</h1>
            <div className="vod-details__facts">
              {person.birthday && (
                <span>
                  {t('details.person.born')}{' '}
                  <button type="button" className="vod-details__link" title={t('details.person.bornDayLink')}
                    onClick={() => openOutside(imdbBornOnUrl(person.birthday))}>{dateText(person.birthday)}</button>
                  {age !== null && ` · ${t('details.person.age')} ${age}`}
                </span>
              )}
              {person.deathday && <span>{t('details.person.died')} {dateText(person.deathday)}</span>}
              {person.place_of_birth && (
                <button type="button" className="vod-details__link" title={t('details.person.bornPlaceLink')}
                  onClick={() => openOutside(imdbBornInUrl(person.place_of_birth))}>{person.place_of_birth}</button>
              )}
            </div>
            {pieces.length > 0 && (
              <p className="vod-details__plot vod-person__bio">
                {pieces.map((piece, index) => (piece.credit
                  ? <button key={index} type="button" className="vod-details__link" onClick={() => open(piece.credit)}>{piece.text}</button>
                  : <span key={index}>{piece.text}</span>))}
              </p>
            )}
          </div>
        </div>
        {rows.length === 0 && <p className="dialog-hint">{t('details.person.empty')}</p>}
        {rows.map((row) => (
          <section key={row.key} className="vod-details__section">
            <h2>{t(ROW_TITLE[row.key], { count: row.credits.length })}</h2>
            <div className="vod-person__row">
              {row.credits.map((credit) => <CreditCard key={`${credit.credit_id ?? ''}${credit.media_type}${credit.id}${credit.job ?? ''}`} credit={credit} onOpen={open} />)}
            </div>
          </section>
        ))}
      </div>
    </div>
  );
}
