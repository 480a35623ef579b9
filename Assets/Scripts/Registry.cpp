// Behaviours link as one object library; this unit keeps it non-empty.
