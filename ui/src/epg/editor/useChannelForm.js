import { useCallback, useEffect, useRef, useState } from 'react';

export const SAVED_NOTICE_MS = 2_500;
export const MAX_OFFSET_HOURS = 24;

const EMPTY_FORM = {
  tvgId: '', loadedTvgId: '', pinnedFeed: null, matchByAlias: false, customName: '', logoUrl: '',
  logoBackground: 'auto', logoPadding: null, offset: '0',
};

const trimmed = (value) => String(value ?? '').trim();
const truthy = (value) => value === true || value === 1 || value === '1' || value === 'true';

/** A stored padding as the logo layer reads it: "none", "default", or null for the global setting. */
export function normalizeLogoPadding(value) {
  const padding = trimmed(value).toLowerCase();
  if (padding === 'none') return 'none';
  return padding === 'default' || padding === 'padded' ? 'default' : null;
}

/** The typed offset in hours: a number within ±24, 0 when it is not one. */
export function parseOffset(text) {
  const hours = Number.parseFloat(String(text ?? '').replace(',', '.'));
  if (!Number.isFinite(hours)) return 0;
  return Math.min(MAX_OFFSET_HOURS, Math.max(-MAX_OFFSET_HOURS, hours));
}

/** The provider's name of the open channel. */
export const providerNameOf = (fullRow, channel) => trimmed(fullRow?.name ?? channel?.name);

/** The custom name when it is one (not blank and not the provider's), else empty. */
export function effectiveCustomName(form, providerName) {
  const name = trimmed(form.customName);
  return name && name !== providerName ? name : '';
}

/**
 * The Channel tab's form of the open channel: loaded from its channel row and
 * override row whenever the channel changes (late answers of an earlier
 * channel are dropped), and saved as one override write.
 */
export function useChannelForm({ channel, store, readChannel, updateAlias, setTimer = setTimeout, clearTimer = clearTimeout }) {
  const [form, setForm] = useState(EMPTY_FORM);
  const [fullRow, setFullRow] = useState(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef(null);
  const streamId = channel?.stream_id ?? null;

  useEffect(() => {
    if (!streamId) return undefined;
    let current = true;
    setFullRow(null);
    Promise.all([readChannel(streamId).catch(() => null), store.getChannelOverride(streamId).catch(() => null)])
      .then(([row, override]) => {
        if (!current) return;
        setFullRow(row ?? null);
        const tvgId = override?.epg_channel_id || channel.epg_channel_id || '';
        setForm({
          tvgId,
          loadedTvgId: tvgId,
          pinnedFeed: trimmed(override?.epg_source_id) ? override.epg_source_id : null,
          matchByAlias: truthy(override?.match_by_alias),
          customName: trimmed(row?.alias),
          logoUrl: override?.stream_icon || row?.stream_icon || channel.stream_icon || '',
          logoBackground: override?.logo_background || 'auto',
          logoPadding: normalizeLogoPadding(override?.logo_padding),
          offset: override?.timeshift_hours === null || override?.timeshift_hours === undefined
            ? '0' : String(override.timeshift_hours),
        });
      });
    return () => { current = false; };
  }, [streamId]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => () => clearTimer(savedTimer.current), [clearTimer]);

  const setField = useCallback((name, value) => setForm((previous) => ({ ...previous, [name]: value })), []);
  const patchForm = useCallback((changes) => setForm((previous) => ({ ...previous, ...changes })), []);

  const providerName = providerNameOf(fullRow, channel);

  const showSaved = useCallback(() => {
    setSaved(true);
    clearTimer(savedTimer.current);
    savedTimer.current = setTimer(() => setSaved(false), SAVED_NOTICE_MS);
  }, [setTimer, clearTimer]);

  const save = useCallback(async () => {
    if (!streamId) return;
    setSaving(true);
    try {
      const hours = parseOffset(form.offset);
      const alias = effectiveCustomName(form, providerName) || null;
      if (alias !== (fullRow?.alias || null)) {
        await updateAlias(streamId, alias);
        setFullRow((row) => (row ? { ...row, alias } : row));
      }
      const tvgChanged = trimmed(form.tvgId) !== trimmed(form.loadedTvgId);
      await store.saveChannelOverride({
        stream_id: streamId,
        epg_channel_id: trimmed(form.tvgId) || undefined,
        stream_icon: trimmed(form.logoUrl) || undefined,
        logo_background: form.logoBackground === 'auto' ? undefined : form.logoBackground,
        logo_padding: form.logoPadding ?? undefined,
        timeshift_hours: hours,
        epg_source_id: tvgChanged ? undefined : form.pinnedFeed ?? undefined,
        match_by_alias: form.matchByAlias ? 1 : 0,
      });
      setForm((previous) => ({
        ...previous,
        offset: String(hours),
        ...(tvgChanged ? { pinnedFeed: null, loadedTvgId: trimmed(form.tvgId) } : {}),
      }));
      showSaved();
    } catch {
      // the form keeps what was typed
    } finally {
      setSaving(false);
    }
  }, [streamId, form, fullRow, providerName, store, updateAlias, showSaved]);

  return { form, setField, patchForm, fullRow, providerName, save, saving, saved, showSaved };
}
