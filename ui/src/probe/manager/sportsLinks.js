// Team-linked channels come from the sports feature. Until the page has it,
// this is null and the "sports-linked" scope and the team sort stay hidden;
// wiring it is one import that supplies { leagues(), streamIds(league),
// buildSortPlan(mode, league), applySortPlan(plan) }.
export const sportsLinks = null;
