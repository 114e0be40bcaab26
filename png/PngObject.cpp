// The PNG image object.
