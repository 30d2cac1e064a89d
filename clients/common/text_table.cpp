/*
 * Holds the texts shown to the user in five languages, picks the language and turns keys and
 * service errors into finished messages. The value from read_language_setting goes to
 * choose_language, which stores one column number for the whole program; the lookups that follow
 * read that column through an index built on first use. Placeholders are filled in the narrow
 * text, and the conversion to wide text comes last. For failures, service_error reduces an answer
 * of the service to a small object and service_error_text later renders it in the language then in
 * force. The table itself does not change while the program runs.
 */
#include "clients/common/text_table.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/text_conversion.h"

#include <cstdlib>
#include <map>

namespace morvantel
{
    namespace
    {
        // Each row is a key and its texts in English, French, German, Italian and Spanish. The
        // position of a text is the number language_index returns, so the columns must follow the
        // order of language_codes. Names in braces are matched letter for letter with the caller's
        // pairs and must stay the same in all columns. A key ending in "_one" is the singular that
        // lookup_text_count looks for, and a key starting with "err_" is reached through a service
        // code: "busy" leads to "err_busy". Renaming either kind raises no error; the lookup just
        // takes its fallback.
        const std::vector<text_row> rows = {
            {"tray_updates", {"Check for updates", "Rechercher des mises à jour", "Nach Updates suchen", "Cerca aggiornamenti", "Buscar actualizaciones"}},
            {"tray_install_update", {"Install version {v}", "Installer la version {v}", "Version {v} installieren", "Installa la versione {v}", "Instalar la versión {v}"}},
            {"tray_restart", {"Restart the service", "Redémarrer le service", "Dienst neu starten", "Riavvia il servizio", "Reiniciar el servicio"}},
            {"tray_start_service", {"Start the service", "Démarrer le service", "Dienst starten", "Avvia il servizio", "Iniciar el servicio"}},
            {"tray_service", {"Service", "Service", "Dienst", "Servizio", "Servicio"}},
            {"tray_stop_service", {"Stop the service", "Arrêter le service", "Dienst beenden", "Arresta il servizio", "Detener el servicio"}},
            {"notify_service_stopping", {"The service is stopping.", "Le service s'arrête.", "Der Dienst wird beendet.", "Il servizio si sta arrestando.", "El servicio se está deteniendo."}},
            {"notify_service_starting", {"The service is starting.", "Le service démarre.", "Der Dienst wird gestartet.", "Il servizio si sta avviando.", "El servicio se está iniciando."}},
            {"tray_docs", {"Documentation", "Documentation", "Dokumentation", "Documentazione", "Documentación"}},
            {"tray_quit", {"Quit", "Quitter", "Beenden", "Esci", "Salir"}},
            {"tip_off", {"Morvantel: the service does not answer", "Morvantel : le service ne répond pas", "Morvantel: Der Dienst antwortet nicht", "Morvantel: il servizio non risponde", "Morvantel: el servicio no responde"}},
            {"tip_starting", {"Morvantel: starting", "Morvantel : démarrage", "Morvantel: wird gestartet", "Morvantel: avvio in corso", "Morvantel: iniciando"}},
            {"tip_stopping", {"Morvantel: stopping", "Morvantel : arrêt en cours", "Morvantel: wird beendet", "Morvantel: arresto in corso", "Morvantel: deteniéndose"}},
            {"tip_stopped", {"Morvantel: stopped", "Morvantel : arrêté", "Morvantel: beendet", "Morvantel: arrestato", "Morvantel: detenido"}},
            {"notify_update_title", {"Update available", "Mise à jour disponible", "Update verfügbar", "Aggiornamento disponibile", "Actualización disponible"}},
            {"notify_update_text", {"Version {v} of Morvantel is ready to install.", "La version {v} de Morvantel est prête à être installée.", "Version {v} von Morvantel ist bereit zur Installation.", "La versione {v} di Morvantel è pronta per l'installazione.", "La versión {v} de Morvantel está lista para instalarse."}},
            {"notify_uptodate", {"Morvantel is up to date.", "Morvantel est à jour.", "Morvantel ist auf dem neuesten Stand.", "Morvantel è aggiornato.", "Morvantel está actualizado."}},
            {"notify_update_error", {"The update check failed: {e}", "La recherche de mises à jour a échoué : {e}", "Die Suche nach Updates ist fehlgeschlagen: {e}", "La ricerca di aggiornamenti non è riuscita: {e}", "La búsqueda de actualizaciones ha fallado: {e}"}},
            {"notify_update_failed_title", {"Update failed", "Échec de la mise à jour", "Update fehlgeschlagen", "Aggiornamento non riuscito", "Error en la actualización"}},
            {"notify_update_rolled_back", {"The update to version {v} failed: the previous version was put back.", "La mise à jour vers la version {v} a échoué : la version précédente a été rétablie.", "Das Update auf Version {v} ist fehlgeschlagen: Die vorherige Version wurde wiederhergestellt.", "L'aggiornamento alla versione {v} non è riuscito: è stata ripristinata la versione precedente.", "La actualización a la versión {v} ha fallado: se ha restablecido la versión anterior."}},
            {"notify_update_failed", {"The update to version {v} failed: {e}", "La mise à jour vers la version {v} a échoué : {e}", "Das Update auf Version {v} ist fehlgeschlagen: {e}", "L'aggiornamento alla versione {v} non è riuscito: {e}", "La actualización a la versión {v} ha fallado: {e}"}},
            {"notify_service_down", {"The Morvantel service does not answer.", "Le service Morvantel ne répond pas.", "Der Morvantel-Dienst antwortet nicht.", "Il servizio Morvantel non risponde.", "El servicio Morvantel no responde."}},
            {"notify_service_stopped", {"The Morvantel service is stopped.", "Le service Morvantel est arrêté.", "Der Morvantel-Dienst ist beendet.", "Il servizio Morvantel è arrestato.", "El servicio Morvantel está detenido."}},
            {"notify_restarting", {"The service is restarting.", "Le service redémarre.", "Der Dienst wird neu gestartet.", "Il servizio si sta riavviando.", "El servicio se está reiniciando."}},
            {"err_stopping", {"The service is stopping.", "Le service s'arrête.", "Der Dienst wird beendet.", "Il servizio si sta arrestando.", "El servicio se está deteniendo."}},
            {"err_service", {"The Morvantel service does not answer ({e}).", "Le service Morvantel ne répond pas ({e}).", "Der Morvantel-Dienst antwortet nicht ({e}).", "Il servizio Morvantel non risponde ({e}).", "El servicio Morvantel no responde ({e})."}},
            {"err_update_check", {"The update check failed: {e}", "La recherche de mises à jour a échoué : {e}", "Die Suche nach Updates ist fehlgeschlagen: {e}", "La ricerca di aggiornamenti non è riuscita: {e}", "La búsqueda de actualizaciones ha fallado: {e}"}},
            {"err_update_record", {"The update to version {version} cannot be recorded in the updates folder.", "La mise à jour vers la version {version} ne peut pas être enregistrée dans le dossier des mises à jour.", "Das Update auf Version {version} kann nicht im Update-Ordner gespeichert werden.", "L'aggiornamento alla versione {version} non può essere registrato nella cartella degli aggiornamenti.", "La actualización a la versión {version} no se puede registrar en la carpeta de actualizaciones."}},
            {"err_update_feed_missing", {"No signed update feed lies beside the installer of version {version}.", "Aucun flux de mise à jour signé ne se trouve à côté du programme d'installation de la version {version}.", "Neben dem Installationsprogramm der Version {version} liegt kein signierter Update-Feed.", "Accanto al programma di installazione della versione {version} non c'è alcun feed di aggiornamento firmato.", "No hay ningún feed de actualización firmado junto al instalador de la versión {version}."}},
            {"err_update_signature", {"The signature of {file} is not valid.", "La signature de {file} n'est pas valide.", "Die Signatur von {file} ist ungültig.", "La firma di {file} non è valida.", "La firma de {file} no es válida."}},
            {"err_update_feed_mismatch", {"{file} does not describe the installer of version {version}.", "{file} ne décrit pas le programme d'installation de la version {version}.", "{file} beschreibt nicht das Installationsprogramm der Version {version}.", "{file} non descrive il programma di installazione della versione {version}.", "{file} no describe el instalador de la versión {version}."}},
            {"err_update_outside", {"The installer of the update {file} lies outside the updates folder.", "Le programme d'installation de la mise à jour {file} se trouve hors du dossier des mises à jour.", "Das Installationsprogramm des Updates {file} liegt außerhalb des Update-Ordners.", "Il programma di installazione dell'aggiornamento {file} si trova fuori dalla cartella degli aggiornamenti.", "El instalador de la actualización {file} está fuera de la carpeta de actualizaciones."}},
            {"err_update_installer_mismatch", {"The installer of version {version} does not match its signed feed.", "Le programme d'installation de la version {version} ne correspond pas à son flux signé.", "Das Installationsprogramm der Version {version} passt nicht zu seinem signierten Feed.", "Il programma di installazione della versione {version} non corrisponde al suo feed firmato.", "El instalador de la versión {version} no coincide con su feed firmado."}},
            {"err_update_feed_invalid", {"The update feed is incomplete or names no version.", "Le flux de mise à jour est incomplet ou n'indique aucune version.", "Der Update-Feed ist unvollständig oder nennt keine Version.", "Il feed di aggiornamento è incompleto o non indica alcuna versione.", "El feed de actualización está incompleto o no indica ninguna versión."}},
            {"err_update_download", {"The download of the update failed: {e}", "Le téléchargement de la mise à jour a échoué : {e}", "Der Download des Updates ist fehlgeschlagen: {e}", "Il download dell'aggiornamento non è riuscito: {e}", "La descarga de la actualización ha fallado: {e}"}},
            {"err_update_not_ready", {"No update is ready.", "Aucune mise à jour n'est prête.", "Kein Update ist bereit.", "Nessun aggiornamento è pronto.", "No hay ninguna actualización lista."}},
            {"err_update_invalid", {"The version {version} of the update is not valid.", "La version {version} de la mise à jour n'est pas valide.", "Die Version {version} des Updates ist ungültig.", "La versione {version} dell'aggiornamento non è valida.", "La versión {version} de la actualización no es válida."}},
            {"err_update_start", {"The installer of the update cannot be started (error {code}).", "Le programme d'installation de la mise à jour ne peut pas être lancé (erreur {code}).", "Das Installationsprogramm des Updates kann nicht gestartet werden (Fehler {code}).", "Impossibile avviare il programma di installazione dell'aggiornamento (errore {code}).", "No se puede iniciar el instalador de la actualización (error {code})."}},
            {"err_update_package_manager", {"On this system, the package manager applies the updates.", "Sur ce système, le gestionnaire de paquets applique les mises à jour.", "Auf diesem System spielt die Paketverwaltung die Updates ein.", "Su questo sistema gli aggiornamenti sono applicati dal gestore dei pacchetti.", "En este sistema, el gestor de paquetes aplica las actualizaciones."}},
            {"btn_project", {"Project page", "Page du projet", "Projektseite", "Pagina del progetto", "Página del proyecto"}},
            {"btn_close", {"Close", "Fermer", "Schließen", "Chiudi", "Cerrar"}},
            {"about_built", {"Based on the open source Larkspire library", "Fondé sur la bibliothèque libre Larkspire", "Beruht auf der quelloffenen Bibliothek Larkspire", "Basato sulla libreria open source Larkspire", "Basado en la biblioteca de código abierto Larkspire"}},
            {"setup_title", {"Morvantel setup", "Installation de Morvantel", "Morvantel-Setup", "Installazione di Morvantel", "Instalación de Morvantel"}},
            {"welcome_title", {"Welcome", "Bienvenue", "Willkommen", "Benvenuto", "Bienvenido"}},
            {"update_title", {"Update Morvantel", "Mettre à jour Morvantel", "Morvantel aktualisieren", "Aggiorna Morvantel", "Actualizar Morvantel"}},
            {"update_newer", {"A newer version ({v}) is already installed.", "Une version plus récente ({v}) est déjà installée.", "Eine neuere Version ({v}) ist bereits installiert.", "È già installata una versione più recente ({v}).", "Ya hay instalada una versión más reciente ({v})."}},
            {"btn_update", {"Update", "Mettre à jour", "Aktualisieren", "Aggiorna", "Actualizar"}},
            {"update_progress", {"Updating Morvantel…", "Mise à jour de Morvantel…", "Morvantel wird aktualisiert…", "Aggiornamento di Morvantel…", "Actualizando Morvantel…"}},
            {"update_done_title", {"Update complete", "Mise à jour terminée", "Update abgeschlossen", "Aggiornamento completato", "Actualización completada"}},
            {"update_failed", {"The update failed: {e}", "La mise à jour a échoué : {e}", "Das Update ist fehlgeschlagen: {e}", "L'aggiornamento non è riuscito: {e}", "La actualización ha fallado: {e}"}},
            {"update_rolled_back", {"The update failed and the previous version was put back: {e}", "La mise à jour a échoué et la version précédente a été rétablie : {e}", "Das Update ist fehlgeschlagen, die vorherige Version wurde wiederhergestellt: {e}", "L'aggiornamento non è riuscito ed è stata ripristinata la versione precedente: {e}", "La actualización ha fallado y se ha restablecido la versión anterior: {e}"}},
            {"install_rolled_back", {"The installation failed and everything it did was undone: {e}", "L'installation a échoué et tout ce qu'elle avait fait a été annulé : {e}", "Die Installation ist fehlgeschlagen, alle Änderungen wurden rückgängig gemacht: {e}", "L'installazione non è riuscita e tutte le modifiche sono state annullate: {e}", "La instalación ha fallado y se ha deshecho todo lo que hizo: {e}"}},
            {"license_title", {"License", "Licence", "Lizenz", "Licenza", "Licencia"}},
            {"license_accept", {"I accept the terms of the license", "J'accepte les termes de la licence", "Ich akzeptiere die Lizenzbedingungen", "Accetto i termini della licenza", "Acepto los términos de la licencia"}},
            {"folder_title", {"Installation folder", "Dossier d'installation", "Installationsordner", "Cartella di installazione", "Carpeta de instalación"}},
            {"folder_programs", {"Program folder:", "Dossier du programme :", "Programmordner:", "Cartella del programma:", "Carpeta del programa:"}},
            {"browse", {"Browse…", "Parcourir…", "Durchsuchen…", "Sfoglia…", "Examinar…"}},
            {"folder_overlap", {"{d} lies in the folder of the programs, or holds it: choose a folder apart.", "{d} se trouve dans le dossier des programmes, ou le contient : choisissez un dossier à part.", "{d} liegt im Ordner der Programme oder enthält ihn: Wählen Sie einen eigenen Ordner.", "{d} si trova nella cartella dei programmi, o la contiene: scegli una cartella separata.", "{d} está dentro de la carpeta de los programas, o la contiene: elija una carpeta aparte."}},
            {"folder_not_local", {"{d} is not a folder of a drive of this computer.", "{d} n'est pas un dossier d'un disque de cet ordinateur.", "{d} ist kein Ordner auf einem Laufwerk dieses Computers.", "{d} non è una cartella di un'unità di questo computer.", "{d} no es una carpeta de una unidad de este equipo."}},
            {"folder_not_fixed", {"{d} lies on a removable or network drive: the data of Morvantel need a fixed drive of this computer.", "{d} se trouve sur un disque amovible ou réseau : les données de Morvantel demandent un disque fixe de cet ordinateur.", "{d} liegt auf einem Wechsel- oder Netzlaufwerk: Die Daten von Morvantel brauchen ein festes Laufwerk dieses Computers.", "{d} si trova su un'unità rimovibile o di rete: i dati di Morvantel richiedono un'unità fissa di questo computer.", "{d} está en una unidad extraíble o de red: los datos de Morvantel necesitan una unidad fija de este equipo."}},
            {"folder_system", {"{d} is the root of a drive, or a folder of Windows or of the users: choose a folder of its own for Morvantel.", "{d} est la racine d'un disque, ou un dossier de Windows ou des utilisateurs : choisissez un dossier propre à Morvantel.", "{d} ist das Stammverzeichnis eines Laufwerks oder ein Ordner von Windows oder der Benutzer: Wählen Sie einen eigenen Ordner für Morvantel.", "{d} è la radice di un'unità, o una cartella di Windows o degli utenti: scegli una cartella propria per Morvantel.", "{d} es la raíz de una unidad, o una carpeta de Windows o de los usuarios: elija una carpeta propia para Morvantel."}},
            {"folder_not_empty", {"{d} already holds other files: choose a new or empty folder.", "{d} contient déjà d'autres fichiers : choisissez un dossier nouveau ou vide.", "{d} enthält bereits andere Dateien: Wählen Sie einen neuen oder leeren Ordner.", "{d} contiene già altri file: scegli una cartella nuova o vuota.", "{d} ya contiene otros archivos: elija una carpeta nueva o vacía."}},
            {"folder_foreign", {"{d} belongs to another user, or a link made by another user leads to it: choose another folder.", "{d} appartient à un autre utilisateur, ou un lien créé par un autre utilisateur y mène : choisissez un autre dossier.", "{d} gehört einem anderen Benutzer, oder ein Link eines anderen Benutzers führt dorthin: Wählen Sie einen anderen Ordner.", "{d} appartiene a un altro utente, o vi porta un collegamento creato da un altro utente: scegli un'altra cartella.", "{d} pertenece a otro usuario, o un enlace creado por otro usuario lleva a ella: elija otra carpeta."}},
            {"folder_parent_unsafe", {"Accounts other than the administrators may rename a folder that holds {d} and put a folder of their own in its place: choose a folder in Program Files or in ProgramData, or a new folder at the root of a drive.", "Des comptes autres que les administrateurs peuvent renommer un dossier qui contient {d} et mettre un dossier à eux à sa place : choisissez un dossier dans Program Files ou dans ProgramData, ou un nouveau dossier à la racine d'un disque.", "Andere Konten als die Administratoren können einen Ordner, der {d} enthält, umbenennen und einen eigenen Ordner an seine Stelle setzen: Wählen Sie einen Ordner in Program Files oder in ProgramData oder einen neuen Ordner im Stammverzeichnis eines Laufwerks.", "Account diversi dagli amministratori possono rinominare una cartella che contiene {d} e mettere al suo posto una cartella propria: scegli una cartella in Program Files o in ProgramData, o una nuova cartella nella radice di un'unità.", "Cuentas distintas de los administradores pueden cambiar el nombre de una carpeta que contiene {d} y poner una carpeta suya en su lugar: elija una carpeta en Program Files o en ProgramData, o una carpeta nueva en la raíz de una unidad."}},
            {"space_required", {"Space required: {mb} MB", "Espace requis : {mb} Mo", "Benötigter Speicherplatz: {mb} MB", "Spazio richiesto: {mb} MB", "Espacio necesario: {mb} MB"}},
            {"space_available", {"Space available: {mb} MB", "Espace disponible : {mb} Mo", "Verfügbarer Speicherplatz: {mb} MB", "Spazio disponibile: {mb} MB", "Espacio disponible: {mb} MB"}},
            {"space_insufficient", {"The drive does not have enough free space.", "Le disque n'a pas assez d'espace libre.", "Auf dem Laufwerk ist nicht genug Speicherplatz frei.", "Lo spazio libero sull'unità non è sufficiente.", "La unidad no tiene suficiente espacio libre."}},
            {"options_title", {"Options", "Options", "Optionen", "Opzioni", "Opciones"}},
            {"opt_autostart", {"Start the icon when I sign in", "Lancer l'icône à l'ouverture de session", "Symbol bei der Anmeldung starten", "Avvia l'icona all'accesso", "Iniciar el icono al iniciar sesión"}},
            {"opt_desktop", {"Create a desktop shortcut", "Créer un raccourci sur le bureau", "Verknüpfung auf dem Desktop erstellen", "Crea un collegamento sul desktop", "Crear un acceso directo en el escritorio"}},
            {"opt_trust", {"Trust the local certificate in the browsers", "Faire confiance au certificat local dans les navigateurs", "Dem lokalen Zertifikat in den Browsern vertrauen", "Considera attendibile il certificato locale nei browser", "Confiar en el certificado local en los navegadores"}},
            {"opt_port", {"Port:", "Port :", "Port:", "Porta:", "Puerto:"}},
            {"progress_title", {"Installing…", "Installation en cours…", "Installation läuft…", "Installazione in corso…", "Instalando…"}},
            {"step_stop", {"Stopping the service…", "Arrêt du service…", "Dienst wird beendet…", "Arresto del servizio…", "Deteniendo el servicio…"}},
            {"step_files", {"Copying {f}", "Copie de {f}", "{f} wird kopiert", "Copia di {f}", "Copiando {f}"}},
            {"step_service", {"Registering the service", "Enregistrement du service", "Dienst wird registriert", "Registrazione del servizio", "Registrando el servicio"}},
            {"step_certificates", {"Creating the certificates of the local server", "Création des certificats du serveur local", "Zertifikate des lokalen Servers werden erstellt", "Creazione dei certificati del server locale", "Creando los certificados del servidor local"}},
            {"step_shortcuts", {"Creating the shortcuts…", "Création des raccourcis…", "Verknüpfungen werden erstellt…", "Creazione dei collegamenti…", "Creando los accesos directos…"}},
            {"step_start", {"Starting the service…", "Démarrage du service…", "Dienst wird gestartet…", "Avvio del servizio…", "Iniciando el servicio…"}},
            {"step_done", {"Done.", "Terminé.", "Fertig.", "Fatto.", "Listo."}},
            {"finish_title", {"Installation complete", "Installation terminée", "Installation abgeschlossen", "Installazione completata", "Instalación completada"}},
            {"opt_launch", {"Start Morvantel now", "Lancer Morvantel maintenant", "Morvantel jetzt starten", "Avvia Morvantel ora", "Iniciar Morvantel ahora"}},
            {"btn_back", {"< Back", "< Précédent", "< Zurück", "< Indietro", "< Atrás"}},
            {"btn_next", {"Next >", "Suivant >", "Weiter >", "Avanti >", "Siguiente >"}},
            {"btn_install", {"Install", "Installer", "Installieren", "Installa", "Instalar"}},
            {"btn_finish", {"Finish", "Terminer", "Fertigstellen", "Fine", "Finalizar"}},
            {"btn_cancel", {"Cancel", "Annuler", "Abbrechen", "Annulla", "Cancelar"}},
            {"btn_uninstall", {"Uninstall", "Désinstaller", "Deinstallieren", "Disinstalla", "Desinstalar"}},
            {"cancel_confirm", {"Do you want to cancel the installation?", "Voulez-vous annuler l'installation ?", "Möchten Sie die Installation abbrechen?", "Vuoi annullare l'installazione?", "¿Desea cancelar la instalación?"}},
            {"error_title", {"Error", "Erreur", "Fehler", "Errore", "Error"}},
            {"error_failed", {"The installation failed: {e}", "L'installation a échoué : {e}", "Die Installation ist fehlgeschlagen: {e}", "L'installazione non è riuscita: {e}", "La instalación ha fallado: {e}"}},
            {"uninstall_title", {"Uninstall Morvantel", "Désinstaller Morvantel", "Morvantel deinstallieren", "Disinstalla Morvantel", "Desinstalar Morvantel"}},
            {"uninstall_done", {"Morvantel has been uninstalled.", "Morvantel a été désinstallé.", "Morvantel wurde deinstalliert.", "Morvantel è stato disinstallato.", "Morvantel se ha desinstalado."}},
            {"uninstall_progress", {"Uninstalling…", "Désinstallation en cours…", "Deinstallation läuft…", "Disinstallazione in corso…", "Desinstalando…"}},
            {"not_installed", {"Morvantel is not installed.", "Morvantel n'est pas installé.", "Morvantel ist nicht installiert.", "Morvantel non è installato.", "Morvantel no está instalado."}},
            {"no_payload", {"This copy of the installer, kept in the folder of Morvantel, only uninstalls it. To install or update Morvantel, start the installer you downloaded.", "Cette copie du programme d'installation, gardée dans le dossier de Morvantel, sert seulement à le désinstaller. Pour installer ou mettre à jour Morvantel, lancez le programme d'installation que vous avez téléchargé.", "Diese Kopie des Installationsprogramms im Ordner von Morvantel deinstalliert es nur. Um Morvantel zu installieren oder zu aktualisieren, starten Sie das heruntergeladene Installationsprogramm.", "Questa copia del programma di installazione, conservata nella cartella di Morvantel, serve solo a disinstallarlo. Per installare o aggiornare Morvantel, avvii il programma di installazione scaricato.", "Esta copia del instalador, guardada en la carpeta de Morvantel, solo lo desinstala. Para instalar o actualizar Morvantel, inicie el instalador que descargó."}},
            {"setup_needs_admin", {"Morvantel setup needs administrator rights. Start it again as an administrator.", "Le programme d'installation de Morvantel a besoin des droits d'administrateur. Relancez-le en tant qu'administrateur.", "Das Installationsprogramm von Morvantel benötigt Administratorrechte. Starten Sie es erneut als Administrator.", "Il programma di installazione di Morvantel richiede i diritti di amministratore. Lo avvii di nuovo come amministratore.", "El instalador de Morvantel necesita derechos de administrador. Inícielo de nuevo como administrador."}},
            {"lbl_language", {"Language:", "Langue :", "Sprache:", "Lingua:", "Idioma:"}},
            {"tray_open", {"Open Morvantel", "Ouvrir Morvantel", "Morvantel öffnen", "Apri Morvantel", "Abrir Morvantel"}},
            {"tray_drive", {"Open the drive {l}:", "Ouvrir le lecteur {l}:", "Laufwerk {l}: öffnen", "Apri l'unità {l}:", "Abrir la unidad {l}:"}},
            {"tray_refused", {"Refused files", "Fichiers refusés", "Abgelehnte Dateien", "File rifiutati", "Archivos rechazados"}},
            {"tray_about", {"About Morvantel", "À propos de Morvantel", "Über Morvantel", "Informazioni su Morvantel", "Acerca de Morvantel"}},
            {"tip_drive", {"Morvantel: drive {l}: ready", "Morvantel : lecteur {l}: prêt", "Morvantel: Laufwerk {l}: bereit", "Morvantel: unità {l}: pronta", "Morvantel: unidad {l}: lista"}},
            {"tip_no_drive", {"Morvantel: ready", "Morvantel : prêt", "Morvantel: bereit", "Morvantel: pronto", "Morvantel: listo"}},
            {"tip_drive_error", {"Morvantel: the drive is not available", "Morvantel : le lecteur n'est pas disponible", "Morvantel: Das Laufwerk ist nicht verfügbar", "Morvantel: l'unità non è disponibile", "Morvantel: la unidad no está disponible"}},
            {"tip_records", {"{n} files protected", "{n} fichiers protégés", "{n} Dateien geschützt", "{n} file protetti", "{n} archivos protegidos"}},
            {"tip_records_one", {"{n} file protected", "{n} fichier protégé", "{n} Datei geschützt", "{n} file protetto", "{n} archivo protegido"}},
            {"notify_drive_title", {"Morvantel drive", "Lecteur Morvantel", "Morvantel-Laufwerk", "Unità Morvantel", "Unidad Morvantel"}},
            {"notify_protected_file", {"{f} is protected: {n} values replaced.", "{f} est protégé : {n} valeurs remplacées.", "{f} ist geschützt: {n} Werte ersetzt.", "{f} è protetto: {n} valori sostituiti.", "{f} está protegido: {n} valores sustituidos."}},
            {"notify_protected_file_one", {"{f} is protected: {n} value replaced.", "{f} est protégé : {n} valeur remplacée.", "{f} ist geschützt: {n} Wert ersetzt.", "{f} è protetto: {n} valore sostituito.", "{f} está protegido: {n} valor sustituido."}},
            {"notify_protected_many", {"{n} files are protected.", "{n} fichiers sont protégés.", "{n} Dateien sind geschützt.", "{n} file sono protetti.", "{n} archivos están protegidos."}},
            {"notify_refused", {"{f} is refused: {e}", "{f} est refusé : {e}", "{f} wurde abgelehnt: {e}", "{f} è stato rifiutato: {e}", "{f} ha sido rechazado: {e}"}},
            {"notify_refused_many", {"{n} files are refused.", "{n} fichiers sont refusés.", "{n} Dateien wurden abgelehnt.", "{n} file sono stati rifiutati.", "{n} archivos han sido rechazados."}},
            {"notify_drive_error", {"The drive cannot be used: {e}", "Le lecteur ne peut pas être utilisé : {e}", "Das Laufwerk kann nicht verwendet werden: {e}", "Impossibile usare l'unità: {e}", "No se puede usar la unidad: {e}"}},
            {"shell_protected", {"{f} is anonymized: {n} values replaced.", "{f} est anonymisé : {n} valeurs remplacées.", "{f} ist anonymisiert: {n} Werte ersetzt.", "{f} è anonimizzato: {n} valori sostituiti.", "{f} está anonimizado: {n} valores sustituidos."}},
            {"shell_protected_one", {"{f} is anonymized: {n} value replaced.", "{f} est anonymisé : {n} valeur remplacée.", "{f} ist anonymisiert: {n} Wert ersetzt.", "{f} è anonimizzato: {n} valore sostituito.", "{f} está anonimizado: {n} valor sustituido."}},
            {"shell_protected_untagged", {"{f} is anonymized without tags: {n} values replaced.", "{f} est anonymisé sans balises : {n} valeurs remplacées.", "{f} ist ohne Markierungen anonymisiert: {n} Werte ersetzt.", "{f} è anonimizzato senza tag: {n} valori sostituiti.", "{f} está anonimizado sin etiquetas: {n} valores sustituidos."}},
            {"shell_protected_untagged_one", {"{f} is anonymized without tags: {n} value replaced.", "{f} est anonymisé sans balises : {n} valeur remplacée.", "{f} ist ohne Markierungen anonymisiert: {n} Wert ersetzt.", "{f} è anonimizzato senza tag: {n} valore sostituito.", "{f} está anonimizado sin etiquetas: {n} valor sustituido."}},
            {"shell_protected_copy_untagged", {"{f} is written, anonymized without tags: {n} values replaced.", "{f} est écrit, anonymisé sans balises : {n} valeurs remplacées.", "{f} ist geschrieben, ohne Markierungen anonymisiert: {n} Werte ersetzt.", "{f} è stato scritto, anonimizzato senza tag: {n} valori sostituiti.", "{f} se ha escrito, anonimizado sin etiquetas: {n} valores sustituidos."}},
            {"shell_protected_copy_untagged_one", {"{f} is written, anonymized without tags: {n} value replaced.", "{f} est écrit, anonymisé sans balises : {n} valeur remplacée.", "{f} ist geschrieben, ohne Markierungen anonymisiert: {n} Wert ersetzt.", "{f} è stato scritto, anonimizzato senza tag: {n} valore sostituito.", "{f} se ha escrito, anonimizado sin etiquetas: {n} valor sustituido."}},
            {"shell_protected_copy", {"{f} is written, anonymized: {n} values replaced.", "{f} est écrit, anonymisé : {n} valeurs remplacées.", "{f} ist geschrieben, anonymisiert: {n} Werte ersetzt.", "{f} è stato scritto, anonimizzato: {n} valori sostituiti.", "{f} se ha escrito, anonimizado: {n} valores sustituidos."}},
            {"shell_protected_copy_one", {"{f} is written, anonymized: {n} value replaced.", "{f} est écrit, anonymisé : {n} valeur remplacée.", "{f} ist geschrieben, anonymisiert: {n} Wert ersetzt.", "{f} è stato scritto, anonimizzato: {n} valore sostituito.", "{f} se ha escrito, anonimizado: {n} valor sustituido."}},
            {"shell_restored", {"{f} is restored.", "{f} est restauré.", "{f} ist wiederhergestellt.", "{f} è ripristinato.", "{f} está restaurado."}},
            {"shell_restored_copy", {"{f} is written, restored.", "{f} est écrit, restauré.", "{f} ist geschrieben, wiederhergestellt.", "{f} è stato scritto, ripristinato.", "{f} se ha escrito, restaurado."}},
            {"shell_restored_tags", {"{f} is restored from its tags, {n} values put back: the file is not the one that Morvantel wrote.", "{f} est restauré à partir de ses balises, {n} valeurs rétablies : ce fichier n'est pas celui que Morvantel a écrit.", "{f} ist aus seinen Markierungen wiederhergestellt, {n} Werte zurückgesetzt: Die Datei ist nicht die, die Morvantel geschrieben hat.", "{f} è ripristinato dai suoi tag, {n} valori rimessi: il file non è quello scritto da Morvantel.", "{f} se ha restaurado a partir de sus etiquetas, {n} valores repuestos: el archivo no es el que escribió Morvantel."}},
            {"shell_restored_tags_one", {"{f} is restored from its tags, {n} value put back: the file is not the one that Morvantel wrote.", "{f} est restauré à partir de ses balises, {n} valeur rétablie : ce fichier n'est pas celui que Morvantel a écrit.", "{f} ist aus seinen Markierungen wiederhergestellt, {n} Wert zurückgesetzt: Die Datei ist nicht die, die Morvantel geschrieben hat.", "{f} è ripristinato dai suoi tag, {n} valore rimesso: il file non è quello scritto da Morvantel.", "{f} se ha restaurado a partir de sus etiquetas, {n} valor repuesto: el archivo no es el que escribió Morvantel."}},
            {"shell_restored_forgotten", {"{f} is restored from its tags, {n} values put back: its original was forgotten on {date}.", "{f} est restauré à partir de ses balises, {n} valeurs remises : son original a été oublié le {date}.", "{f} ist aus seinen Tags wiederhergestellt, {n} Werte zurückgesetzt: Sein Original wurde am {date} vergessen.", "{f} è ripristinato dai suoi tag, {n} valori rimessi: il suo originale è stato dimenticato il {date}.", "{f} se ha restaurado a partir de sus etiquetas, {n} valores repuestos: su original se olvidó el {date}."}},
            {"shell_restored_forgotten_one", {"{f} is restored from its tags, {n} value put back: its original was forgotten on {date}.", "{f} est restauré à partir de ses balises, {n} valeur remise : son original a été oublié le {date}.", "{f} ist aus seinen Tags wiederhergestellt, {n} Wert zurückgesetzt: Sein Original wurde am {date} vergessen.", "{f} è ripristinato dai suoi tag, {n} valore rimesso: il suo originale è stato dimenticato il {date}.", "{f} se ha restaurado a partir de sus etiquetas, {n} valor repuesto: su original se olvidó el {date}."}},
            {"shell_pictures_removed", {"{n} pictures, which their originals alone could give back, are removed.", "{n} images, que seuls leurs originaux pouvaient rendre, sont supprimées.", "{n} Bilder, die nur ihre Originale zurückgeben konnten, sind entfernt.", "{n} immagini, che solo i loro originali potevano restituire, sono rimosse.", "{n} imágenes, que solo sus originales podían devolver, se han eliminado."}},
            {"shell_pictures_removed_one", {"{n} picture, which its original alone could give back, is removed.", "{n} image, que seul son original pouvait rendre, est supprimée.", "{n} Bild, das nur sein Original zurückgeben konnte, ist entfernt.", "{n} immagine, che solo il suo originale poteva restituire, è rimossa.", "{n} imagen, que solo su original podía devolver, se ha eliminado."}},
            {"count_files_anonymized", {"{n} files anonymized", "{n} fichiers anonymisés", "{n} Dateien anonymisiert", "{n} file anonimizzati", "{n} archivos anonimizados"}},
            {"count_files_anonymized_one", {"{n} file anonymized", "{n} fichier anonymisé", "{n} Datei anonymisiert", "{n} file anonimizzato", "{n} archivo anonimizado"}},
            {"count_files_anonymized_untagged", {"{n} files anonymized without tags", "{n} fichiers anonymisés sans balises", "{n} Dateien ohne Markierungen anonymisiert", "{n} file anonimizzati senza tag", "{n} archivos anonimizados sin etiquetas"}},
            {"count_files_anonymized_untagged_one", {"{n} file anonymized without tags", "{n} fichier anonymisé sans balises", "{n} Datei ohne Markierungen anonymisiert", "{n} file anonimizzato senza tag", "{n} archivo anonimizado sin etiquetas"}},
            {"count_values_replaced", {"{n} values replaced", "{n} valeurs remplacées", "{n} Werte ersetzt", "{n} valori sostituiti", "{n} valores sustituidos"}},
            {"count_values_replaced_one", {"{n} value replaced", "{n} valeur remplacée", "{n} Wert ersetzt", "{n} valore sostituito", "{n} valor sustituido"}},
            {"count_files_restored", {"{n} files restored", "{n} fichiers restaurés", "{n} Dateien wiederhergestellt", "{n} file ripristinati", "{n} archivos restaurados"}},
            {"count_files_restored_one", {"{n} file restored", "{n} fichier restauré", "{n} Datei wiederhergestellt", "{n} file ripristinato", "{n} archivo restaurado"}},
            {"shell_folder_protected", {"{f}: {files}, {values}.", "{f} : {files}, {values}.", "{f}: {files}, {values}.", "{f}: {files}, {values}.", "{f}: {files}, {values}."}},
            {"shell_folder_protected_copy", {"{f} is written: {files}, {values}.", "{f} est écrit : {files}, {values}.", "{f} ist geschrieben: {files}, {values}.", "{f} è stata scritta: {files}, {values}.", "{f} se ha escrito: {files}, {values}."}},
            {"shell_folder_restored", {"{f}: {files}.", "{f} : {files}.", "{f}: {files}.", "{f}: {files}.", "{f}: {files}."}},
            {"shell_folder_restored_copy", {"{f} is written: {files}.", "{f} est écrit : {files}.", "{f} ist geschrieben: {files}.", "{f} è stata scritta: {files}.", "{f} se ha escrito: {files}."}},
            {"shell_folder_already", {"{n} already anonymized.", "{n} déjà anonymisés.", "{n} bereits anonymisiert.", "{n} già anonimizzati.", "{n} ya anonimizados."}},
            {"shell_folder_already_one", {"{n} already anonymized.", "{n} déjà anonymisé.", "{n} bereits anonymisiert.", "{n} già anonimizzato.", "{n} ya anonimizado."}},
            {"shell_folder_other_kept", {"{n} of another kind left as they are: {l}.", "{n} d'un autre type laissés tels quels : {l}.", "{n} anderer Art unverändert gelassen: {l}.", "{n} di altro tipo lasciati come sono: {l}.", "{n} de otro tipo dejados como están: {l}."}},
            {"shell_folder_other_kept_one", {"{n} of another kind left as it is: {l}.", "{n} d'un autre type laissé tel quel : {l}.", "{n} anderer Art unverändert gelassen: {l}.", "{n} di altro tipo lasciato com'è: {l}.", "{n} de otro tipo dejado como está: {l}."}},
            {"shell_folder_other_out", {"{n} of another kind left out: {l}.", "{n} d'un autre type laissés de côté : {l}.", "{n} anderer Art ausgelassen: {l}.", "{n} di altro tipo esclusi: {l}.", "{n} de otro tipo omitidos: {l}."}},
            {"shell_folder_other_out_one", {"{n} of another kind left out: {l}.", "{n} d'un autre type laissé de côté : {l}.", "{n} anderer Art ausgelassen: {l}.", "{n} di altro tipo escluso: {l}.", "{n} de otro tipo omitido: {l}."}},
            {"shell_folder_failed", {"{n} not processed, {f} among them: {e}", "{n} non traités, dont {f} : {e}", "{n} nicht verarbeitet, darunter {f}: {e}", "{n} non elaborati, tra cui {f}: {e}", "{n} sin procesar, entre ellos {f}: {e}"}},
            {"shell_folder_failed_one", {"{f} not processed: {e}", "{f} non traité : {e}", "{f} nicht verarbeitet: {e}", "{f} non elaborato: {e}", "{f} sin procesar: {e}"}},
            {"shell_folder_stopped", {"Stopped after {n} files: the folder holds more.", "Arrêté après {n} fichiers : le dossier en contient davantage.", "Nach {n} Dateien angehalten: Der Ordner enthält mehr.", "Interrotto dopo {n} file: la cartella ne contiene altri.", "Detenido tras {n} archivos: la carpeta contiene más."}},
            {"shell_folder_too_deep", {"The folders lie more than {n} levels deep.", "Les dossiers descendent à plus de {n} niveaux.", "Die Ordner liegen mehr als {n} Ebenen tief.", "Le cartelle scendono oltre {n} livelli.", "Las carpetas tienen más de {n} niveles de profundidad."}},
            {"shell_folder_kept_name", {"it keeps its name: {e}", "il garde son nom : {e}", "es behält seinen Namen: {e}", "mantiene il suo nome: {e}", "conserva su nombre: {e}"}},
            {"shell_many_done", {"{n} items processed.", "{n} éléments traités.", "{n} Elemente verarbeitet.", "{n} elementi elaborati.", "{n} elementos procesados."}},
            {"shell_many_failed", {"{n} items not processed, {f} among them: {e}", "{n} éléments non traités, dont {f} : {e}", "{n} Elemente nicht verarbeitet, darunter {f}: {e}", "{n} elementi non elaborati, tra cui {f}: {e}", "{n} elementos sin procesar, entre ellos {f}: {e}"}},
            {"shell_many_failed_one", {"{n} item not processed, {f}: {e}", "{n} élément non traité, {f} : {e}", "{n} Element nicht verarbeitet, {f}: {e}", "{n} elemento non elaborato, {f}: {e}", "{n} elemento sin procesar, {f}: {e}"}},
            {"shell_failed", {"{f}: {e}", "{f} : {e}", "{f}: {e}", "{f}: {e}", "{f}: {e}"}},
            {"shell_already", {"{f} is already anonymized.", "{f} est déjà anonymisé.", "{f} ist bereits anonymisiert.", "{f} è già anonimizzato.", "{f} ya está anonimizado."}},
            {"shell_unsupported", {"Morvantel does not process the files of this kind: {f}", "Morvantel ne traite pas les fichiers de ce type : {f}", "Morvantel verarbeitet keine Dateien dieser Art: {f}", "Morvantel non elabora i file di questo tipo: {f}", "Morvantel no procesa archivos de este tipo: {f}"}},
            {"shell_on_drive", {"The files of the drive {l}: are anonymized already.", "Les fichiers du lecteur {l}: sont déjà anonymisés.", "Die Dateien des Laufwerks {l}: sind bereits anonymisiert.", "I file dell'unità {l}: sono già anonimizzati.", "Los archivos de la unidad {l}: ya están anonimizados."}},
            {"shell_save_title", {"Save the original of {f}", "Enregistrer l'original de {f}", "Original von {f} speichern", "Salva l'originale di {f}", "Guardar el original de {f}"}},
            {"shell_save_folder_title", {"Choose the folder where the originals of {f} go", "Choisissez le dossier où placer les originaux de {f}", "Wählen Sie den Ordner für die Originale von {f}", "Scegli la cartella in cui salvare gli originali di {f}", "Elija la carpeta donde irán los originales de {f}"}},
            {"shell_cannot_read", {"{f} cannot be read: {e}", "{f} ne peut pas être lu : {e}", "{f} kann nicht gelesen werden: {e}", "Impossibile leggere {f}: {e}", "No se puede leer {f}: {e}"}},
            {"shell_cannot_write", {"{f} cannot be written: {e}", "{f} ne peut pas être écrit : {e}", "{f} kann nicht geschrieben werden: {e}", "Impossibile scrivere {f}: {e}", "No se puede escribir {f}: {e}"}},
            {"shell_changed", {"{f} changed while it was processed: it stays as it is. Try again.", "{f} a changé pendant son traitement : il reste tel quel. Réessayez.", "{f} wurde während der Verarbeitung geändert: Die Datei bleibt unverändert. Versuchen Sie es erneut.", "{f} è cambiato durante l'elaborazione: resta com'è. Riprova.", "{f} cambió mientras se procesaba: se queda como está. Vuelva a intentarlo."}},
            {"shell_in_use", {"{f} is open in another program: close it, then try again.", "{f} est ouvert dans un autre programme : fermez-le, puis réessayez.", "{f} ist in einem anderen Programm geöffnet: Schließen Sie es und versuchen Sie es dann erneut.", "{f} è aperto in un altro programma: chiudilo, poi riprova.", "{f} está abierto en otro programa: ciérrelo y vuelva a intentarlo."}},
            {"suffix_anonymized", {"anonymized", "anonymisé", "anonymisiert", "anonimizzato", "anonimizado"}},
            {"suffix_restored", {"restored", "restauré", "wiederhergestellt", "ripristinato", "restaurado"}},
            {"err_engine", {"The engine of Morvantel is not ready.", "Le moteur de Morvantel n'est pas prêt.", "Die Engine von Morvantel ist nicht bereit.", "Il motore di Morvantel non è pronto.", "El motor de Morvantel no está listo."}},
            {"err_file_too_large", {"The file is larger than {mb} MB, the limit of the settings.", "Le fichier dépasse {mb} Mo, la limite des réglages.", "Die Datei ist größer als {mb} MB, die Grenze der Einstellungen.", "Il file supera {mb} MB, il limite delle impostazioni.", "El archivo supera los {mb} MB, el límite de la configuración."}},
            {"err_protect_failed", {"The file cannot be anonymized: {error}", "Le fichier ne peut pas être anonymisé : {error}", "Die Datei kann nicht anonymisiert werden: {error}", "Impossibile anonimizzare il file: {error}", "No se puede anonimizar el archivo: {error}"}},
            {"err_restore_failed", {"The file cannot be restored: {error}", "Le fichier ne peut pas être restauré : {error}", "Die Datei kann nicht wiederhergestellt werden: {error}", "Impossibile ripristinare il file: {error}", "No se puede restaurar el archivo: {error}"}},
            {"err_unsupported", {"Morvantel does not process the files of this kind.", "Morvantel ne traite pas les fichiers de ce type.", "Morvantel verarbeitet keine Dateien dieser Art.", "Morvantel non elabora i file di questo tipo.", "Morvantel no procesa archivos de este tipo."}},
            {"err_kind_mismatch", {"The content of this file does not match its name.", "Le contenu de ce fichier ne correspond pas à son nom.", "Der Inhalt dieser Datei passt nicht zu ihrem Namen.", "Il contenuto di questo file non corrisponde al suo nome.", "El contenido de este archivo no coincide con su nombre."}},
            {"err_encoded_content", {"This file holds encoded parts, attachments, base64 or RTF for instance, that Morvantel cannot read: it is not processed.", "Ce fichier contient des parties encodées, par exemple des pièces jointes, du base64 ou du RTF, que Morvantel ne sait pas lire : il n'est pas traité.", "Diese Datei enthält kodierte Teile, etwa Anhänge, Base64 oder RTF, die Morvantel nicht lesen kann: Sie wird nicht verarbeitet.", "Questo file contiene parti codificate, ad esempio allegati, base64 o RTF, che Morvantel non sa leggere: non viene elaborato.", "Este archivo contiene partes codificadas, por ejemplo adjuntos, base64 o RTF, que Morvantel no puede leer: no se procesa."}},
            {"err_not_protected", {"This file holds no value that Morvantel protected with the key of this computer.", "Ce fichier ne contient aucune valeur protégée par Morvantel avec la clé de cet ordinateur.", "Diese Datei enthält keinen Wert, den Morvantel mit dem Schlüssel dieses Computers geschützt hat.", "Questo file non contiene alcun valore protetto da Morvantel con la chiave di questo computer.", "Este archivo no contiene ningún valor protegido por Morvantel con la clave de este equipo."}},
            {"err_original_missing", {"The original of this file can no longer be read in the vault.", "L'original de ce fichier ne peut plus être lu dans le coffre.", "Das Original dieser Datei kann im Tresor nicht mehr gelesen werden.", "L'originale di questo file non può più essere letto nella cassaforte.", "El original de este archivo ya no se puede leer en la caja fuerte."}},
            {"err_busy", {"The service is busy with other files: try again in a moment.", "Le service est occupé par d'autres fichiers : réessayez dans un instant.", "Der Dienst ist mit anderen Dateien beschäftigt: Versuchen Sie es gleich noch einmal.", "Il servizio è occupato con altri file: riprova tra un momento.", "El servicio está ocupado con otros archivos: vuelva a intentarlo en un momento."}},
            {"err_tagless_forgotten", {"This file was protected without tags and its original was forgotten on {date}: its values cannot come back.", "Ce fichier a été protégé sans balises et son original a été oublié le {date} : ses valeurs ne peuvent plus être rétablies.", "Diese Datei wurde ohne Markierungen geschützt und ihr Original am {date} vergessen: Ihre Werte können nicht zurückkehren.", "Questo file è stato protetto senza tag e il suo originale è stato dimenticato il {date}: i suoi valori non possono tornare.", "Este archivo se protegió sin etiquetas y su original se olvidó el {date}: sus valores no pueden recuperarse."}},
            {"err_picture_forgotten", {"The picture of this file was forgotten on {date}: it cannot be given back.", "L'image de ce fichier a été oubliée le {date} : elle ne peut pas être rendue.", "Das Bild dieser Datei wurde am {date} vergessen: Es kann nicht zurückgegeben werden.", "L'immagine di questo file è stata dimenticata il {date}: non può essere restituita.", "La imagen de este archivo se olvidó el {date}: no se puede devolver."}},
            {"err_picture_missing", {"The picture of this file is not in the vault of this computer.", "L'image de ce fichier n'est pas dans le coffre de cet ordinateur.", "Das Bild dieser Datei ist nicht im Tresor dieses Computers.", "L'immagine di questo file non è nella cassaforte di questo computer.", "La imagen de este archivo no está en la caja fuerte de este equipo."}},
            {"err_vault", {"The original cannot be kept in the vault.", "L'original ne peut pas être conservé dans le coffre.", "Das Original kann nicht im Tresor aufbewahrt werden.", "L'originale non può essere conservato nella cassaforte.", "El original no se puede guardar en la caja fuerte."}},
            {"err_database", {"The database of Morvantel cannot be written: {e}", "La base de données de Morvantel ne peut pas être écrite : {e}", "Die Datenbank von Morvantel kann nicht geschrieben werden: {e}", "Impossibile scrivere nel database di Morvantel: {e}", "No se puede escribir en la base de datos de Morvantel: {e}"}},
            {"err_authentication", {"The administration token of Morvantel is missing or wrong: restart the icon.", "Le jeton d'administration de Morvantel est absent ou erroné : relancez l'icône.", "Das Verwaltungstoken von Morvantel fehlt oder ist falsch: Starten Sie das Symbol neu.", "Il token di amministrazione di Morvantel manca o è errato: riavvia l'icona.", "El token de administración de Morvantel falta o es incorrecto: reinicie el icono."}},
            {"about_title", {"About Morvantel", "À propos de Morvantel", "Über Morvantel", "Informazioni su Morvantel", "Acerca de Morvantel"}},
            {"about_version", {"{p}, version {v}", "{p}, version {v}", "{p}, Version {v}", "{p}, versione {v}", "{p}, versión {v}"}},
            {"about_purpose", {"Anonymization of the personal data of documents, on this computer: nothing leaves it.", "Anonymisation des données personnelles des documents, sur cet ordinateur : rien n'en sort.", "Anonymisierung der personenbezogenen Daten von Dokumenten auf diesem Computer: nichts verlässt ihn.", "Anonimizzazione dei dati personali dei documenti, su questo computer: nulla ne esce.", "Anonimización de los datos personales de los documentos, en este equipo: nada sale de él."}},
            {"about_written", {"Written by {a}", "Écrit par {a}", "Geschrieben von {a}", "Scritto da {a}", "Escrito por {a}"}},
            {"about_license", {"", "", "", "", ""}},
            {"welcome_text", {"This wizard installs Morvantel {v} on this computer.", "Cet assistant installe Morvantel {v} sur cet ordinateur.", "Dieser Assistent installiert Morvantel {v} auf diesem Computer.", "Questa procedura installa Morvantel {v} su questo computer.", "Este asistente instala Morvantel {v} en este equipo."}},
            {"update_text", {"This wizard updates Morvantel from version {o} to version {v}.", "Cet assistant met à jour Morvantel de la version {o} vers la version {v}.", "Dieser Assistent aktualisiert Morvantel von Version {o} auf Version {v}.", "Questa procedura aggiorna Morvantel dalla versione {o} alla versione {v}.", "Este asistente actualiza Morvantel de la versión {o} a la versión {v}."}},
            {"update_done_text", {"Morvantel is updated to version {v}.", "Morvantel est mis à jour vers la version {v}.", "Morvantel ist auf Version {v} aktualisiert.", "Morvantel è aggiornato alla versione {v}.", "Morvantel se ha actualizado a la versión {v}."}},
            {"folder_data", {"Data folder:", "Dossier des données :", "Datenordner:", "Cartella dei dati:", "Carpeta de datos:"}},
            {"finish_text", {"Morvantel {v} is installed in {p}.", "Morvantel {v} est installé dans {p}.", "Morvantel {v} ist in {p} installiert.", "Morvantel {v} è installato in {p}.", "Morvantel {v} está instalado en {p}."}},
            {"uninstall_text", {"This removes Morvantel and its data from this computer.", "Cette opération supprime Morvantel et ses données de cet ordinateur.", "Dies entfernt Morvantel und seine Daten von diesem Computer.", "Questa operazione rimuove Morvantel e i suoi dati da questo computer.", "Esto elimina Morvantel y sus datos de este equipo."}},
            {"uninstall_text_keep", {"This removes Morvantel from this computer.", "Cette opération supprime Morvantel de cet ordinateur.", "Dies entfernt Morvantel von diesem Computer.", "Questa operazione rimuove Morvantel da questo computer.", "Esto elimina Morvantel de este equipo."}},
            {"uninstall_keep_data", {"Keep the data folder (records and vault)", "Conserver le dossier des données (registres et coffre)", "Datenordner behalten (Einträge und Tresor)", "Conserva la cartella dei dati (registri e cassaforte)", "Conservar la carpeta de datos (registros y caja fuerte)"}},
            {"uninstall_kept", {"The data folder {p} is kept.", "Le dossier des données {p} est conservé.", "Der Datenordner {p} bleibt erhalten.", "La cartella dei dati {p} viene conservata.", "La carpeta de datos {p} se conserva."}},
            {"opt_drive", {"Drive letter of the protected drive:", "Lettre du lecteur protégé :", "Laufwerksbuchstabe des geschützten Laufwerks:", "Lettera dell'unità protetta:", "Letra de la unidad protegida:"}},
            {"opt_drive_none", {"No drive", "Aucun lecteur", "Kein Laufwerk", "Nessuna unità", "Ninguna unidad"}},
            {"opt_drive_note", {"Files dropped on this drive are protected at once.", "Les fichiers déposés sur ce lecteur sont protégés aussitôt.", "Auf dieses Laufwerk gelegte Dateien werden sofort geschützt.", "I file copiati su questa unità vengono protetti subito.", "Los archivos que se dejan en esta unidad se protegen al instante."}},
            {"opt_context_menu", {"Add Morvantel to the menu of files and folders", "Ajouter Morvantel au menu des fichiers et dossiers", "Morvantel zum Menü von Dateien und Ordnern hinzufügen", "Aggiungi Morvantel al menu di file e cartelle", "Añadir Morvantel al menú de archivos y carpetas"}},
            {"verb_menu", {"Morvantel", "Morvantel", "Morvantel", "Morvantel", "Morvantel"}},
            {"verb_protect_tags", {"Anonymize with tags", "Anonymiser avec balises", "Mit Markierungen anonymisieren", "Anonimizza con tag", "Anonimizar con etiquetas"}},
            {"verb_protect_bare", {"Anonymize without tags", "Anonymiser sans balises", "Ohne Markierungen anonymisieren", "Anonimizza senza tag", "Anonimizar sin etiquetas"}},
            {"verb_protect_copy_tags", {"Anonymize as a copy, with tags", "Anonymiser dans une copie, avec balises", "Als Kopie mit Markierungen anonymisieren", "Anonimizza in una copia, con tag", "Anonimizar en una copia, con etiquetas"}},
            {"verb_protect_copy_bare", {"Anonymize as a copy, without tags", "Anonymiser dans une copie, sans balises", "Als Kopie ohne Markierungen anonymisieren", "Anonimizza in una copia, senza tag", "Anonimizar en una copia, sin etiquetas"}},
            {"verb_restore", {"Restore the original", "Restaurer l'original", "Original wiederherstellen", "Ripristina l'originale", "Restaurar el original"}},
            {"verb_restore_copy", {"Restore as a copy", "Restaurer dans une copie", "Als Kopie wiederherstellen", "Ripristina in una copia", "Restaurar en una copia"}},
        };

        // The column of the table in force, English until choose_language has run. Only
        // choose_language writes it, and it stores either a number found by language_index or 0,
        // which is why lookup_text can use it as an array index without a check. It is a plain int
        // without a lock: set the language while no other thread is looking up texts.
        int current_language_index = 0;

        // Gives the map from key to row that find_row searches, so that a lookup does not walk the
        // whole table. The map holds pointers into rows rather than copies of the texts; rows is
        // const, so its elements stay at their addresses and the pointers stay good.
        const std::map<std::string, const text_row*, std::less<>>& text_index()
        {
            // A local static is built by the first call, and the language makes other threads wait
            // until it is complete. Nothing changes the map afterwards, so reading it needs no
            // lock. It is built once and not refreshed, so the first lookup must not come from a
            // static initializer that runs before rows is constructed.
            static const std::map<std::string, const text_row*, std::less<>> index = [] {
                std::map<std::string, const text_row*, std::less<>> built;
                // The loop variable has to be a reference: with a copy, the stored pointers would
                // lead to a variable that is gone after each turn. emplace does not overwrite, so
                // if a key were entered twice the row nearer the top of the table would win and
                // the later one could not be reached by key.
                for (const text_row& row : rows)
                    built.emplace(row.key, &row);
                return built;
            }();
            return index;
        }

        // The one place where a key is resolved; the other methods build on its null result for an
        // unknown key. The match is exact and case-sensitive. A pointer it returns leads into the
        // constant table, so callers may hold it without owning it.
        const text_row* find_row(std::string_view key)
        {
            const auto& index = text_index();
            // The map is declared with std::less<>, which lets find compare a string_view directly
            // with the stored strings. With the default comparison each lookup would first have to
            // build a std::string.
            const auto found = index.find(key);
            return found == index.end() ? nullptr : found->second;
        }

        // Bytes rounded up to whole mebibytes, rounding toward minus infinity.
        std::int64_t mebibytes_up(std::int64_t bytes)
        {
            // Adding one less than a mebibyte before dividing turns the division into rounding up.
            // 1048576 bytes become 2097151, which divides to 1; 1048577 bytes become 2097152,
            // which divides to 2; 0 bytes become 1048575, which divides to 0.
            const std::int64_t mib = 1048576;
            // The test comes before the addition because signed overflow is undefined. Within
            // 1048574 bytes of INT64_MAX the sum would not fit, so INT64_MAX itself is divided,
            // which gives 8796093022207.
            const std::int64_t shifted = bytes > INT64_MAX - (mib - 1) ? INT64_MAX : bytes + (mib - 1);
            std::int64_t quotient = shifted / mib;
            // Integer division in C++ cuts toward zero, which for a negative sum with a remainder
            // is one too high for the rounding wanted here. For -1048576 bytes the sum is -1: the
            // division gives 0 with remainder -1, and the step down gives the right -1. Positive
            // sums and exact multiples are left alone.
            if (shifted % mib != 0 && shifted < 0)
                --quotient;
            return quotient;
        }
    }

    // Hands out the table itself, not a copy, for callers that go through all the rows. The order
    // is the order of the source, and the rows come as written: the fallback to English that
    // lookup_text applies to a missing translation is not applied here.
    const std::vector<text_row>& text_table_rows()
    {
        return rows;
    }

    // Reads the setting from disk on each call and changes nothing in memory, so a new language
    // takes effect only once the result has been passed to choose_language. The text comes back as
    // the file has it; whether it names a known language is decided there.
    std::string read_language_setting()
    {
        std::string content;
        // A settings file that cannot be read within the size limit is no error here. The caller
        // gets the same "auto" as from a file without a language, so a program can show texts
        // before any settings exist.
        if (!read_file(join_path(data_folder(), "settings.json"), content, settings_read_limit))
            return "auto";
        const json settings = json::parse_or_null(content);
        const json& language = settings.member("language");
        // Only a string counts; a number or an object under "language" gives "auto". Because the
        // type has been tested first, the empty default handed to string_or is not used.
        return language.is_string() ? language.string_or("") : "auto";
    }

    // Turns a language code into the column number used throughout the table, or -1. The
    // comparison is exact, so "FR" or "fr_FR" does not match "fr"; system_language_code cuts and
    // lower-cases its value for this reason, while a code from the settings is compared as it was
    // written.
    int language_index(std::string_view code)
    {
        // The position in language_codes is the result, so that array and the columns of the table
        // have to be reordered together. Changing only one of them would show texts in the wrong
        // language without any error.
        for (std::size_t i = 0; i < text_language_count; ++i)
            if (code == language_codes[i])
                return static_cast<int>(i);
        // Callers must test for the negative value before they use the result as an index.
        // choose_language does so twice, first for the setting and then for the system's code.
        return -1;
    }

    // Derives a bare language code from the environment, in the form language_index compares.
    // "fr_FR.UTF-8" gives "fr", "pt-BR" gives "pt" and "C" gives "c"; the code may well be one
    // that the table does not have, which the caller has to handle. The environment is read afresh
    // on each call.
    std::string system_language_code()
    {
        // The first of these that is set and not empty names the locale.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // A variable that is set but empty counts as not set. With LC_ALL empty, LC_MESSAGES
            // absent and LANG at "it_IT.UTF-8", the loop therefore goes on to LANG and gives "it".
            // The null test must come first, since the second test reads the character.
            if (value == nullptr || *value == '\0')
                continue;
            // getenv gives a pointer into the environment, which the program must not modify. The
            // cutting and lower-casing below work on this copy.
            std::string code(value);
            // Country, encoding and variant follow the language after one of these four signs, and
            // the first of them ends the code: "de_DE@euro" is cut at the underscore. When none
            // occurs, find_first_of gives npos and substr keeps the whole value, as for "es".
            code = code.substr(0, code.find_first_of("_.@-"));
            // The letters are converted by plain ASCII arithmetic, so the result does not depend
            // on the C locale in force, as that of std::tolower would.
            for (char& c : code)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            // The first variable with a value decides, even when its language is not in the table.
            // With LC_ALL at "C" and LANG at "fr_FR.UTF-8" the result is "c", and choose_language
            // then takes column 0 rather than French.
            return code;
        }
        // Reached only when none of the three variables has a value. choose_language treats the
        // result like any other code and falls back to column 0 if it is not found.
        return "";
    }

    // Sets the language for all later lookups, trying the given setting, then the system's locale,
    // then column 0. It cannot fail, and it returns the column it stored. Strings already handed
    // out are copies in the former language, so a window that is open has to fetch its texts again
    // after a change.
    int choose_language(std::string_view setting)
    {
        int index = language_index(setting);
        // A setting that names no column, such as a language the table does not have, is not
        // reported; it leads to the locale of the system. A setting that does match wins over the
        // environment, which is then not read at all.
        if (index < 0) {
            const std::string code = system_language_code();
            index = language_index(code);
            // Column 0 is English, which also serves lookup_text as its fallback for a missing
            // translation. This step is what keeps -1 out of current_language_index.
            if (index < 0)
                index = 0;
        }
        // Stored only after all the fallbacks, so the shared number goes straight from one valid
        // column to another and does not hold the -1 of a failed search in between.
        current_language_index = index;
        return index;
    }

    // Gives the column number, not the language code; the code is language_codes at that position.
    // Before the first choose_language it is 0, which cannot be told apart from English chosen on
    // purpose.
    int current_language()
    {
        return current_language_index;
    }

    // Gives a text in the current language, with its placeholders still in braces. It returns a
    // copy and has an answer for each key, known or not, so callers need no error path; a caller
    // that must know whether the key exists asks has_text first.
    std::string lookup_text(std::string_view key)
    {
        const text_row* row = find_row(key);
        // An unknown key comes back as its own text. A mistyped "tray_qiut" thus appears on the
        // screen as that word, where it can be noticed, and the program goes on.
        if (row == nullptr)
            return std::string(key);
        // The index needs no range check because choose_language stores only valid columns. The
        // pointer may still be null, which is why the next test comes before the string is built.
        const char* text = row->texts[current_language_index];
        // A missing translation shows in English instead of leaving a blank label. The English
        // column has no fallback of its own, so it must not be null: building a std::string from a
        // null pointer is undefined.
        if (text == nullptr || *text == '\0')
            text = row->texts[0];
        return text;
    }

    // The form for window texts that take no values. Placeholders are not touched, so for a key
    // such as "tray_install_update" the user would see "{v}"; lookup_text_filled is the one to use
    // there.
    std::u16string lookup_text_wide(std::string_view key)
    {
        return to_wide(lookup_text(key));
    }

    // Needed because lookup_text hides a missing key by returning it. lookup_text_count and
    // service_error_text ask here before they use a key they have put together from parts. It
    // tells only that the row exists, not that the current language has a text in it.
    bool has_text(std::string_view key)
    {
        return find_row(key) != nullptr;
    }

    // Replaces each occurrence of one name in place. For several names use fill_placeholder_list:
    // filling "{f}: {e}" step by step with f as "a{e}b" and then e as "x" gives "axb: x", since
    // the second pass also changes the name put in by the first. The value must not be a view into
    // text itself, because replace may move that storage.
    void fill_placeholders(std::string& text, std::string_view name, std::string_view value)
    {
        // The braces belong to the pattern, so the caller passes the bare name: "v" looks for
        // "{v}". They also keep one name from matching inside another, as "{e}" does not occur in
        // "{error}".
        const std::string pattern = "{" + std::string(name) + "}";
        std::size_t at = text.find(pattern);
        while (at != std::string::npos) {
            text.replace(at, pattern.size(), value);
            // The search goes on behind the inserted value. If it started again at the same place,
            // a value that holds its own placeholder, such as "{v}" for v, would be found again
            // and the loop would not end.
            at = text.find(pattern, at + value.size());
        }
    }

    // Fills all the names in one walk from left to right and builds the result in a new string.
    // Since only the template is searched and not what has been put in, a value with braces comes
    // out as it is: with f as "a{e}.txt" and e as "busy", "{f} is refused: {e}" gives "a{e}.txt is
    // refused: busy".
    std::string fill_placeholder_list(std::string_view text, const placeholder_list& pairs)
    {
        std::string out;
        // Only a first guess to save allocations. Values longer than their placeholders make the
        // result longer than the template, and the string then grows by itself.
        out.reserve(text.size());
        std::size_t at = 0;
        // On each turn, all the text before at has been dealt with and its result is in out. Both
        // branches below move at past the opening brace they found, so the walk ends even when no
        // name matches.
        while (at < text.size()) {
            const std::size_t open = text.find('{', at);
            if (open == std::string_view::npos)
                break;
            const std::size_t close = text.find('}', open + 1);
            // A brace that is not closed is ordinary text. If no closing brace follows this
            // opening one, none follows a later one either, so the loop can stop and leave the
            // rest to the final append.
            if (close == std::string_view::npos)
                break;
            // The name runs from the opening brace to the nearest closing brace and may be empty
            // or hold another opening brace. In "{{n}" the first try sees the name "{n", which is
            // in no list.
            const std::string_view name = text.substr(open + 1, close - open - 1);
            const std::string* value = nullptr;
            // The list is searched from the front and the first pair with the name is taken.
            // Callers rely on this order: lookup_text_count puts its own "n" in front so that it
            // wins, and service_error_text puts its "e" last so that an argument of the service
            // wins. Turning the list into a map would have to keep this rule.
            for (const auto& pair : pairs)
                if (pair.first == name) {
                    value = &pair.second;
                    break;
                }
            // The plain text before the brace is copied in both cases, before the branch decides
            // what stands for the brace itself. Moving it into one branch would lose text in the
            // other.
            out.append(text.substr(at, open - at));
            if (value != nullptr) {
                out += *value;
                // The whole placeholder has been used up, so the walk goes on behind its closing
                // brace. In "{l}:" with l as "P" the result is "P", and the colon is copied as
                // plain text afterwards.
                at = close + 1;
            } else {
                // Not a placeholder of the list: keep the brace and go on
                // from the next character, so "{{n}" still fills "{n}".
                out += '{';
                // With n as 5, the text "{{n}" takes this branch once, which puts "{" in the
                // result and moves to position 1. There the name is "n", and the final result is
                // "{5". An unknown "{x}" comes out unchanged in the same way, brace first and the
                // rest as plain text.
                at = open + 1;
            }
        }
        // Copies what follows the last placeholder, or the whole text when there was none. at can
        // be equal to the length of the text here, as for "{f}" alone; substr accepts that
        // position and gives an empty view.
        out.append(text.substr(at));
        return out;
    }

    // The usual way to a message with values. The order of the three steps matters: the template
    // is looked up in the current language, filled while it is still narrow, and only then
    // converted, so the pairs can be ordinary strings. A name missing from pairs stays in the
    // message in its braces, and a pair the text does not use is ignored.
    std::u16string lookup_text_filled(std::string_view key, const placeholder_list& pairs)
    {
        return to_wide(fill_placeholder_list(lookup_text(key), pairs));
    }

    // Gives the message for a count, choosing between the row of the key and the row of the key
    // with "_one" added, and fills "{n}" by itself. In English "tip_records" with 3 gives "3 files
    // protected" and with 1 gives "1 file protected". Callers pass the key without the ending and
    // need not add the count to pairs.
    std::u16string lookup_text_count(std::string_view key, std::uint64_t count, const placeholder_list& pairs)
    {
        // French uses the singular for zero as well, the other four languages the plural.
        // "tip_records" with 0 gives "0 fichier protégé" in French but "0 files protected" in
        // English. A new language with other plural rules would need its own case here.
        const bool singular = count == 1 || (count == 0 && current_language_index == language_index("fr"));
        std::string chosen(key);
        // The singular row is optional. Without this test lookup_text would return the made-up key
        // itself as the message. "shell_folder_stopped", for instance, has no such row and keeps
        // its one text for all counts.
        if (singular && has_text(chosen + "_one"))
            chosen += "_one";
        placeholder_list all;
        // One place more than the caller's pairs, for the count that goes in first.
        all.reserve(pairs.size() + 1);
        // In front of the caller's pairs, because the first pair of a name wins. Even if the
        // caller also passes an "n", the number shown is the one that chose between singular and
        // plural. The digits are written plainly, without separators for thousands.
        all.emplace_back("n", std::to_string(count));
        all.insert(all.end(), pairs.begin(), pairs.end());
        return to_wide(fill_placeholder_list(lookup_text(chosen), all));
    }

    // Collects what a key reads in all the languages, whichever one is in force, so that a caller
    // can recognise a text that may have been written under another setting. The same text can
    // appear twice: "tray_service" gives "Service" for English and for French. A caller that needs
    // distinct texts has to remove the repeats.
    std::vector<std::string> texts_in_all_languages(std::string_view key)
    {
        std::vector<std::string> texts;
        const text_row* row = find_row(key);
        // Unlike lookup_text, an unknown key gives an empty list here and not the key, so the
        // caller does not mistake the key for a real text.
        if (row == nullptr)
            return texts;
        // Null or empty texts are left out rather than replaced by English. The list can therefore
        // be shorter than the number of languages, and a position in it must not be taken for a
        // column number.
        for (const char* text : row->texts)
            if (text != nullptr && *text != '\0')
                texts.emplace_back(text);
        return texts;
    }

    // Reduces a failed call to an object with "error" and, where they are known, "code", "args"
    // and "sizes". It takes the answer and error text that service_client fills on failure, and
    // its result is what service_error_text expects. Nothing is translated yet, so the object can
    // be kept or passed on and shown later in whatever language is then chosen.
    json service_error(const json& answer, const std::string& error_text)
    {
        json result = json::empty_object();
        // The plain text goes in whatever else is found. service_error_text shows it when there is
        // no code or when the table has no row for the code.
        result["error"] = error_text;
        // The code may stand at the top, as in {"error":"wait","code":"busy"}, or inside the
        // error, as in {"error":{"message":"wait","code":"busy"}}. The top is preferred, but only
        // when its code is a string; otherwise the member "error" is tried.
        const json& source = answer.member("code").is_string() ? answer : answer.member("error");
        if (source.member("code").is_string()) {
            result["code"] = source.member("code");
            // The arguments are looked for at the top of the answer, even when the code came from
            // inside "error". They are copied only as an object, so the result does not carry a
            // list or a plain value under this name.
            if (answer.member("args").is_object())
                result["args"] = answer.member("args");
            // Kept apart from the arguments because the two are shown differently: these are
            // numbers of bytes that service_error_text turns into whole megabytes, while arguments
            // go into the text as they are.
            if (answer.member("sizes").is_object())
                result["sizes"] = answer.member("sizes");
        } else if (!answer.is_object()) {
            // An answer that is not a JSON object says nothing of its own about the failure, so it
            // is given the code "service". With the error text "timeout" the English message
            // becomes "The Morvantel service does not answer (timeout)." An object without a code
            // does not come here: the service did answer, and its error text is shown by itself.
            result["code"] = "service";
            result["args"]["e"] = error_text;
        }
        // For an object without a code, the result holds only "error". That is a complete result,
        // and service_error_text handles it.
        return result;
    }

    // Renders an object of the shape service_error builds, in the language in force at the time of
    // the call. The code picks the row, the arguments and sizes fill it, and the plain error text
    // stands in when the table has no sentence for the code. An object without a code is therefore
    // shown in the words it came with, whatever the language.
    std::u16string service_error_text(const json& error_object)
    {
        // The type is tested before the value is read, so a code that is not a string counts as no
        // code and leads to the plain text.
        const std::string code = error_object.member("code").is_string() ? error_object.member("code").string_or("") : "";
        const std::string message = error_object.member("error").is_string() ? error_object.member("error").string_or("") : "";
        // The prefix keeps the codes of the service apart from the other keys of the table, so a
        // code cannot pick a menu or setup text by chance. A new code gets a translated message as
        // soon as a row with this prefix exists; nothing here needs to change.
        const std::string key = "err_" + code;
        // has_text must be asked first, because lookup_text would show the made-up key to the
        // user. A code this table does not know, from a newer service for instance, thus still
        // gives a readable message.
        if (code.empty() || !has_text(key))
            return to_wide(message);
        // The order in which the three kinds of pairs are added decides which one wins when names
        // are equal: arguments first, then sizes, then the error text.
        placeholder_list pairs;
        // A string goes in without quotes, which dump would add; other values go in as their JSON
        // text, so the number 5 becomes "5". The names come from the service and must be those in
        // the braces of the row, such as "version" or "file".
        for (const json_member& arg : error_object.member("args").members())
            pairs.emplace_back(arg.name, arg.value.is_string() ? arg.value.string_or("") : arg.value.dump());
        // Sizes arrive in bytes and are shown in whole megabytes, rounded up. With the code
        // "file_too_large" and "mb" at 10485760 the English text says "larger than 10 MB"; at
        // 10485761 it says 11. A value that is not an integer is taken as 0.
        for (const json_member& size : error_object.member("sizes").members())
            pairs.emplace_back(size.name, std::to_string(mebibytes_up(size.value.integer_or(0))));
        // Lets rows such as "err_database" show the original error text through "{e}" when the
        // service sent no argument of that name. As the last pair it does not replace an "e" that
        // is already there, such as the one service_error sets for the code "service".
        pairs.emplace_back("e", message);
        // The first pair of a name wins, as the first fill would have.
        return to_wide(fill_placeholder_list(lookup_text(key), pairs));
    }
}
