// Placeholder until the composer's logic lands.
