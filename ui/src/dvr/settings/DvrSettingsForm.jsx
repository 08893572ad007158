// Placeholder until the DVR settings form lands.
export function DvrSettingsForm() {
  return null;
}
